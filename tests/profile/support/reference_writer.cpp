/*
 * Applies one INI write by loading the whole file into a list of sections, changing that list and
 * writing all of it back. ReferenceWriteString screens the arguments, ChangeDocument loads the
 * file and picks the edit, and Save runs only after the edit succeeded, so a refused change never
 * opens the file for writing. Lines that are neither headers nor keys travel verbatim in the name
 * or key field, with isSection and isKey telling the two uses apart; lookups skip them.
 */
#include "tests/profile/support/reference_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string_view>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/format/text_scan.h"
#include "support/line_reader.h"

namespace vantor::reference {
namespace {

// Absent is kept apart from refused because only a missing file lets a write start from an empty
// document.
enum class ReadOpen { kOpened, kAbsent, kRefused };

FilePtr OpenForTextReading(const char* path, ReadOpen* opened) {
  // errno is read right after the failed fopen, before another call can change it.
  FILE* file = fopen(path, "rt");
  *opened = file != nullptr ? ReadOpen::kOpened : errno == ENOENT ? ReadOpen::kAbsent : ReadOpen::kRefused;
  return FilePtr(file);
}

// Text mode ends a file at its first Ctrl-Z: true when bytes follow it.
bool HasTextAfterEndMark(const char* path) {
  // Only the CRT's text mode stops at the mark; elsewhere the stream has already delivered every
  // byte.
  if (kStreamTextMode != TextMode::kCrt) return false;
  // Opened in binary, since a text stream would stop at the very mark being looked for.
  FilePtr file(fopen(path, "rb"));
  // A file that cannot be checked counts as having hidden text, which makes the load fail rather
  // than risk losing it.
  if (!file) return true;
  bool marked = false;
  for (int c = fgetc(file.get()); c != EOF; c = fgetc(file.get())) {
    // Tested before the flag is updated, so one more byte must follow the mark: "a\x1a" gives
    // false, "a\x1ab" gives true.
    if (marked) return true;
    marked = c == kEndOfTextByte;
  }
  return false;
}

bool IsStorableText(const char* text) {
  // Null passes because it asks for a removal. A line end inside the text would split the written
  // line, and a Ctrl-Z would end the file there for text mode.
  return text == nullptr || (strlen(text) <= kMaxNameLength && strpbrk(text, "\r\n\x1a") == nullptr);
}

bool FitsOneLine(const char* key, const char* value) {
  // The 2 covers the equals sign and the line end: a key of 3 and a value of 5 characters take 10.
  return key == nullptr || value == nullptr || strlen(key) + strlen(value) + 2 <= kMaxLineLength;
}

bool ChangeDocument(ProfileDocument* document, const char* section, const char* key, const char* value,
                    const char* path) {
  switch (document->LoadExisting(path)) {
    case LoadResult::kFailed:
      return false;
    case LoadResult::kLoaded:
      if (section == nullptr) return false;
      // A null key removes the section, whatever the value; false when there is none, so nothing
      // is saved.
      if (key == nullptr) return document->RemoveSection(section);
      // FindKey looks through every section of that name, so a key in a later duplicate is changed
      // in place and not added again to the first one. A null value deletes the line here.
      if (document->FindKey(section, key)) return document->SetValue(section, key, value);
      // With a null value AddKey refuses. A section just made by EnsureSection then exists only in
      // memory, as the caller does not save.
      return document->EnsureSection(section) ? document->AddKey(section, key, value) : false;
    case LoadResult::kAbsent:
      break;
  }
  // With no file, a removal has nothing to remove and must not create one.
  if (section == nullptr || key == nullptr || value == nullptr) return false;
  return document->EnsureSection(section) ? document->AddKey(section, key, value) : false;
}

using EntryList = std::list<std::unique_ptr<ProfileEntry>>;

// Appends one line. A verbatim line without a line end can only be the
// file's last; when something follows it after all, it gets its line end,
// or the new text would join it.
void AppendLine(std::string* text, std::string_view line) {
  // "a=1" at the end of the file followed by "b=2\n" becomes "a=1\nb=2\n", not "a=1b=2\n".
  if (!text->empty() && text->back() != '\n') text->push_back('\n');
  text->append(line.data(), line.size());
}

void AppendSection(std::string* text, const ProfileSection& section) {
  if (!section.isSection) {
    AppendLine(text, section.name);
  } else if (!section.line.empty()) {
    AppendLine(text, section.line);
  } else {
    AppendLine(text, "[" + section.name + "]\n");
  }
}

void AppendEntry(std::string* text, const ProfileEntry& entry) {
  if (!entry.isKey) {
    AppendLine(text, entry.key);
  } else if (!entry.line.empty()) {
    AppendLine(text, entry.line);
  } else {
    AppendLine(text, entry.key + "=" + entry.value + "\n");
  }
}

// One line of the file as Load sees it: classified by its first piece, the
// way a read sees that line, and kept whole.
struct LoadedLine {
  LineKind kind = LineKind::kOther;
  std::string name;
  std::string key;
  std::string value;
  std::string text;
  bool pieced = false;
};

enum class ReadStep { kLine, kEnd, kRefused };

// A CR followed by more than blanks before the line's end. Other programs
// take it for a line end; a header or key line holding one would lose the
// text after it when written back in its plain form (a verbatim line keeps
// it). A CR with only blanks after it is trimmed away with them.
bool HoldsLoneCarriageReturn(std::string_view line) {
  // Only the final line feed goes: "a=1\r\n" leaves a CR with nothing after it and passes, while
  // "a=1\rb=2\n" is reported.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  const size_t at = line.find('\r');
  if (at == std::string_view::npos) return false;
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return true;
  }
  return false;
}

// A piece that holds a NUL byte cannot be written back as it was read.
ReadStep ReadLine(LineReader* reader, LoadedLine* line) {
  if (!reader->Next()) return ReadStep::kEnd;
  if (reader->HeldNul()) return ReadStep::kRefused;
  const LineInfo info = ClassifyLine(reader->piece());
  line->kind = info.kind;
  // Copied now, because the loop below moves the reader on to the line's further pieces.
  line->name.assign(info.name);
  line->key.assign(info.key);
  line->value.assign(info.value);
  line->text.assign(reader->piece());
  line->pieced = false;
  // Takes in the rest of an overlong line, so that its tail is not classified as a line of its
  // own.
  while (!reader->EndsLine() && reader->Next()) {
    if (reader->HeldNul()) return ReadStep::kRefused;
    line->text.append(reader->piece());
    line->pieced = true;
  }
  return ReadStep::kLine;
}

}  // namespace

bool ProfileDocument::Load(const char* path) { return LoadExisting(path) == LoadResult::kLoaded; }

LoadResult ProfileDocument::LoadExisting(const char* path) {
  Clear();
  ReadOpen opened = ReadOpen::kRefused;
  FilePtr file = OpenForTextReading(path, &opened);
  if (!file) return opened == ReadOpen::kAbsent ? LoadResult::kAbsent : LoadResult::kFailed;
  try {
    LineReader reader(file.get());
    LoadedLine line;
    ProfileSection* current = nullptr;
    for (;;) {
      const ReadStep step = ReadLine(&reader, &line);
      if (step == ReadStep::kRefused) return LoadResult::kFailed;
      if (step == ReadStep::kEnd) break;
      // Only lines rewritten from trimmed fields are at risk from a lone CR. A key line before the
      // first header is stored verbatim as a loose line, so it is let through.
      const bool plainForm = line.kind == LineKind::kHeader ||
                             (line.kind == LineKind::kKey && current != nullptr && current->isSection);
      if (plainForm && HoldsLoneCarriageReturn(line.text)) return LoadResult::kFailed;
      if (line.kind == LineKind::kHeader) {
        auto section = std::make_unique<ProfileSection>();
        section->isSection = true;
        section->name = line.name;
        if (line.pieced) section->line = line.text;
        // Taken before the move into the list; the record stays at the same address, so later
        // lines can be added through this pointer.
        current = section.get();
        sections_.push_back(std::move(section));
      } else if (current == nullptr || !current->isSection) {
        auto loose = std::make_unique<ProfileSection>();
        loose->name = line.text;
        current = loose.get();
        sections_.push_back(std::move(loose));
      } else {
        auto entry = std::make_unique<ProfileEntry>();
        if (line.kind == LineKind::kKey) {
          entry->isKey = true;
          entry->key = line.key;
          entry->value = line.value;
          if (line.pieced) entry->line = line.text;
        } else {
          entry->key = line.text;
        }
        current->entries.push_back(std::move(entry));
      }
    }
    // A file not read to its end must not be rewritten from what was read.
    return reader.Failed() || HasTextAfterEndMark(path) ? LoadResult::kFailed : LoadResult::kLoaded;
  } catch (const std::bad_alloc&) {
    return LoadResult::kFailed;
  }
}

void ProfileDocument::Clear() { sections_.clear(); }

ProfileSection* ProfileDocument::FirstSection(const char* name) const {
  if (name == nullptr) return nullptr;
  // The first match in file order wins when a section name is repeated.
  for (const auto& section : sections_) {
    if (section->isSection && NamesMatch(section->name, name)) return section.get();
  }
  return nullptr;
}

bool ProfileDocument::FindEntry(const char* section, const char* key, ProfileSection** owner,
                                EntryList::iterator* entry) const {
  if (section == nullptr || key == nullptr) return false;
  // Goes on past a matching section that lacks the key: with x in the first [a] and y in the
  // second, asking for y finds the second.
  for (const auto& item : sections_) {
    if (!item->isSection || !NamesMatch(item->name, section)) continue;
    for (auto it = item->entries.begin(); it != item->entries.end(); ++it) {
      if ((*it)->isKey && NamesMatch((*it)->key, key)) {
        *owner = item.get();
        *entry = it;
        return true;
      }
    }
  }
  return false;
}

bool ProfileDocument::FindSection(const char* name) const { return FirstSection(name) != nullptr; }

bool ProfileDocument::FindKey(const char* section, const char* key) const {
  ProfileSection* owner = nullptr;
  EntryList::iterator entry;
  return FindEntry(section, key, &owner, &entry) ? 1 : 0;
}

bool ProfileDocument::SetValue(const char* section, const char* key, const char* value) {
  ProfileSection* owner = nullptr;
  EntryList::iterator entry;
  if (!FindEntry(section, key, &owner, &entry)) return false;
  if (value == nullptr) {
    owner->entries.erase(entry);
  } else {
    (*entry)->value = value;
    (*entry)->line.clear();  // changed, so written in the plain form
  }
  return true;
}

bool ProfileDocument::RemoveSection(const char* name) {
  if (name == nullptr) return false;
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    // Takes the header and all lines up to the next one, comments included. Later sections of the
    // same name stay.
    if ((*it)->isSection && NamesMatch((*it)->name, name)) {
      sections_.erase(it);
      return true;
    }
  }
  return false;
}

bool ProfileDocument::EnsureSection(const char* name) {
  if (name == nullptr) return false;
  if (FindSection(name)) return true;
  try {
    auto section = std::make_unique<ProfileSection>();
    section->isSection = true;
    section->name = name;
    sections_.push_back(std::move(section));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ProfileDocument::AddKey(const char* section, const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return false;
  ProfileSection* owner = FirstSection(section);
  if (owner == nullptr) return false;
  try {
    auto entry = std::make_unique<ProfileEntry>();
    entry->isKey = true;
    entry->key = key;
    entry->value = value;
    // Goes after the section's last line, even a blank or comment: "[a]\nx=1\n\n" gains "y=2\n"
    // below the blank line.
    owner->entries.push_back(std::move(entry));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::string ProfileDocument::Render() const {
  std::string text;
  for (const auto& section : sections_) {
    AppendSection(&text, *section);
    for (const auto& entry : section->entries) AppendEntry(&text, *entry);
  }
  return text;
}

bool ProfileDocument::Save(const char* path) const {
  // Checked before the file is opened, since "wt" would empty it. Removing the only section of a
  // file with no loose lines therefore returns false and leaves the file alone.
  if (sections_.empty()) return false;
  const std::string text = Render();
  FilePtr file(fopen(path, "wt"));
  if (!file) return false;
  const bool written = fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // fclose comes first in the condition so that it runs even after a short write, and buffered
  // data may fail only here. release() keeps FilePtr from closing the file twice.
  return fclose(file.release()) == 0 && written;
}

int ReferenceWriteString(const char* section, const char* key, const char* value, const char* path) {
  if (path == nullptr || section == nullptr) return 0;
  // Without a key the value has no use, so dropping it keeps an unstorable value from refusing a
  // section removal.
  if (key == nullptr) value = nullptr;
  if (!IsStorableText(section) || !IsStorableText(key) || !IsStorableText(value) ||
      !FitsOneLine(key, value)) {
    return 0;
  }
  if (!WrittenLinesReadBack(section, key, value)) return 0;
  ProfileDocument document;
  if (!ChangeDocument(&document, section, key, value, path)) return 0;
  return document.Save(path) ? 1 : 0;
}

}  // namespace vantor::reference
