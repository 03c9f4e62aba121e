// The engine's writer as it was before the streaming rewrite, kept as the
// reference that the rewrite is held against: the whole file loaded through
// the C runtime's text stream (fgets, line by line) into a document of heap
// records, changed, and written back line by line through a text stream.
// Two changes since: a CR with only blanks after it on a header or key line
// no longer refuses the load, and the save writes the file in place (the
// comparison is of bytes, not of how they reach the disk).
#pragma once

#include <stdint.h>

#include <list>
#include <memory>
#include <string>

namespace vantor::reference {

// One line inside a section.
struct ProfileEntry {
  bool isKey = false;
  // Key line: the trimmed key. Other line: the whole line as read, line end
  // included.
  std::string key;
  // Key line: the trimmed value; empty otherwise.
  std::string value;
  // A key line longer than one read piece, as read: written back instead of
  // the plain form while the entry is unchanged, so the rest of the line
  // survives a rewrite.
  std::string line;
};

// One top-level item: a section with its entries, or a loose line before the
// first section header.
struct ProfileSection {
  bool isSection = false;
  // Section: the trimmed name from its header (or the caller's name when a
  // write created it). Loose line: the whole line as read.
  std::string name;
  std::list<std::unique_ptr<ProfileEntry>> entries;
  // A header line longer than one read piece, as read (see ProfileEntry).
  std::string line;
};

enum class LoadResult {
  kLoaded,
  kAbsent,  // the system reports that nothing of that name exists
  kFailed,  // anything else: the file is there but cannot be read whole
};

class ProfileDocument {
 public:
  ProfileDocument() = default;
  ProfileDocument(const ProfileDocument&) = delete;
  ProfileDocument& operator=(const ProfileDocument&) = delete;

  // Replaces the content with the parsed file. A line longer than one read
  // piece is classified by its first piece and kept whole. False when the file
  // cannot be opened or read through, holds a NUL byte, a header or key line
  // with a lone CR, or text past a Ctrl-Z (it could not be written back as
  // it is), or memory runs out; what was built so far stays.
  bool Load(const char* path);
  // Load, telling a file that is not there, the one case where a write may
  // start from an empty document, from every other failure.
  LoadResult LoadExisting(const char* path);
  void Clear();

  bool FindSection(const char* name) const;
  bool FindKey(const char* section, const char* key) const;
  // A null value removes the first matching key line.
  bool SetValue(const char* section, const char* key, const char* value);
  bool RemoveSection(const char* name);
  bool EnsureSection(const char* name);
  bool AddKey(const char* section, const char* key, const char* value);
  // Writes the whole document to `path`; false when the document is empty or
  // the file could not be replaced (it is then left as it was).
  bool Save(const char* path) const;

  // The file's text as Save writes it, with line feeds for line ends.
  std::string Render() const;

  const std::list<std::unique_ptr<ProfileSection>>& Sections() const { return sections_; }

 private:
  ProfileSection* FirstSection(const char* name) const;
  // The first key line of that name in any section of that name.
  bool FindEntry(const char* section, const char* key, ProfileSection** owner,
                 std::list<std::unique_ptr<ProfileEntry>>::iterator* entry) const;

  std::list<std::unique_ptr<ProfileSection>> sections_;
};

// IniWriteString as it was, without the lock and the read cache: 1 when the
// file was written with the change, 0 when not.
int ReferenceWriteString(const char* section, const char* key, const char* value, const char* path);

}  // namespace vantor::reference
