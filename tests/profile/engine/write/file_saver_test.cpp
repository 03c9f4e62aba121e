#include "profile/engine/write/file_saver.h"
#include "profile/engine/write/marked_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/write/write_lock.h"
#include "tests/profile/engine/engine_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::ReadBytes;
using test::SetReadOnly;
using test::WriteBytes;

const char kOriginal[] = "[s]\nk=old\n";

// A file name so long that no temporary name made from it fits: as long as
// the file system takes, or on Windows as long as keeps the whole path
// within what the narrow calls take (a longer path is refused).
std::string LongestFileName(const TempDirectory& dir) {
#ifdef _WIN32
  const size_t length = MAX_PATH - 1 - dir.Path("x").size() + 1;
#else
  (void)dir;
  const size_t length = 255;
#endif
  return std::string(length - 4, 'n') + ".ini";
}

FileId IdOf(const std::string& path) {
  ScopedPlatformHandle file;
  EXPECT_TRUE(OpenForReading(path, &file));
  FileId id;
  EXPECT_TRUE(IdOfFile(file.Get(), &id));
  return id;
}

uint64_t VolumeOf(const std::string& path) {
  ScopedPlatformHandle file;
  EXPECT_TRUE(OpenForReading(path, &file));
  uint64_t volume = 0;
  EXPECT_TRUE(VolumeOfFile(file.Get(), &volume));
  return volume;
}

// A journal that makes `bytes` the whole content of the file at `path`, for
// a save that sets `mark`.
std::string WriteWholeJournal(const std::string& path, std::string_view bytes, const SaveMark& mark) {
  ScopedPlatformHandle file;
  EXPECT_TRUE(OpenForReading(path, &file));
  FileId id;
  EXPECT_TRUE(IdOfFile(file.Get(), &id));
  return WriteJournal(path.c_str(), file.Get(), id, WholeFileChange(bytes), mark);
}

// What a writer killed in the middle of its rewrite leaves: the journal with
// the new bytes, and the file with the mark in front of a mix of both.
void LeaveRewriteCutShort(const std::string& path, const std::string& newText) {
  std::string cut = ReadBytes(path);
  const SaveMark mark = NewSaveMark(cut.size());
  const std::string journal = WriteWholeJournal(path, OnDisk(newText), mark);
  ASSERT_FALSE(journal.empty());
  cut.replace(0, mark.count, mark.bytes, mark.count);
  cut += OnDisk(newText).substr(cut.size() / 2);
  ScopedPlatformHandle file;
  ASSERT_EQ(OpenForUpdate(path.c_str(), &file), UpdateOpen::kOpened);
  ASSERT_TRUE(WriteAt(file.Get(), 0, cut.data(), cut.size()));
}

// What a save killed after its journal reached the file leaves: the old
// text, with `written` bytes of the range put in, then the journal.
std::string CutAfterJournal(const std::string& old, const std::string& text, size_t written) {
  const FileChange change = ChangeBetween(old, text);
  std::string file = old + JournalRegion(old.size(), change);
  file.replace(static_cast<size_t>(change.offset), written, change.bytes.substr(0, written));
  return file;
}

// A save cut short after its journal reached the file reads as the content
// it was making, for a reader that may not write the file and for one that
// may; the first access that can write completes it, leaving exactly that
// content. Also in a file larger than a read's window, where the reader
// finds its key long before the end and looks at the file's last bytes.
TEST(FileSaverTest, SaveCutShortAfterItsJournalReadsAsTheNewContent) {
  // Larger than any read window: one long line, or some 600 KB of keys.
  const std::string filler = "[pad]\n" + std::string(300000, ';') + "\n";
  std::string keys = "[pad]\n";
  for (int i = 0; i < 40000; ++i) keys += "p" + std::to_string(i) + "=padding\n";
  const struct {
    const char* what;
    std::string old;
    std::string text;
  } cases[] = {
      {"a value", "[s]\nk=old\n[t]\nn=1\n", "[s]\nk=new\n[t]\nn=2\n"},
      {"a key removed", "[s]\nk=old\ngone=1\n[t]\nn=1\n", "[s]\nk=new\n[t]\nn=2\n"},
      {"a large file", "[s]\nk=old\n" + filler + "[t]\nn=1\n", "[s]\nk=new\n" + filler + "[t]\nn=2\n"},
      {"a large file of many lines", "[s]\nk=old\n" + keys + "[t]\nn=1\n",
       "[s]\nk=new\n" + keys + "[t]\nn=2\n"},
  };
  for (const auto& c : cases) {
    const std::string old = OnDisk(c.old);
    const std::string text = OnDisk(c.text);
    const size_t range = ChangeBetween(old, text).bytes.size();
    for (const size_t written : {size_t{0}, range / 2, range}) {
      for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(written) + " bytes of the range written, " +
                     (readOnly ? "read-only" : "writable"));
        TempDirectory dir;
        const std::string path = dir.Path("p.ini");
        const std::string cut = CutAfterJournal(old, text, written);
        WriteBytes(path, cut);
        SetReadOnly(path, readOnly);
        char out[16];
        EXPECT_EQ(IniReadString("s", "k", "dflt", out, sizeof out, path.c_str()), 3);
        EXPECT_STREQ(out, "new");
        EXPECT_EQ(IniReadInt("t", "n", -1, path.c_str()), 2);
        EXPECT_EQ(ReadBytes(path), readOnly ? cut : text);
        SetReadOnly(path, false);
        ASSERT_EQ(IniWriteString("t", "more", "3", path.c_str()), 1);
        EXPECT_EQ(ReadBytes(path), OnDisk(c.text + "more=3\n"));
        EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
      }
    }
  }
}

// A journal cut short while the save appended it (a kill leaves its first
// bytes, a power loss also a later part with zeros before it) is no text:
// readers read the old content, a refused write leaves every byte, and the
// next write leaves the old text with its change, the journal gone.
TEST(FileSaverTest, JournalCutShortWhileAppendedIsNoText) {
  const struct {
    const char* what;
    const char* old;
  } cases[] = {
      {"a file that ends with a line end", "[s]\nk=old\n"},
      {"a last line without one", "[s]\nk=old"},
      {"an empty file", ""},
  };
  for (const auto& c : cases) {
    const std::string old = OnDisk(c.old);
    const std::string region = JournalRegion(old.size(), ChangeBetween(old, OnDisk("[s]\nk=new\n")));
    // Zeros over the padding alone would leave the journal whole.
    const size_t journal = region.size() - region.find("VNTRJNL4");
    for (const bool later : {false, true}) {
      const size_t most = later ? journal : region.size();
      for (const size_t kept : {size_t{kMarkBytes}, most / 2, most - 1}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(kept) + (later ? " last" : " first") +
                     " bytes of the journal");
        std::string torn = old;
        if (later) {
          torn += std::string(region.size() - kept, '\0') + region.substr(region.size() - kept);
        } else {
          torn += region.substr(0, kept);
        }
        TempDirectory dir;
        const std::string path = dir.Path("p.ini");
        WriteBytes(path, torn);
        char out[16];
        IniReadString("s", "k", "none", out, sizeof out, path.c_str());
        EXPECT_STREQ(out, old.empty() ? "none" : "old");
        EXPECT_EQ(IniWriteString("s", "k", "a\rb", path.c_str()), 0);
        EXPECT_EQ(ReadBytes(path), torn) << "a refused write changed the file";
        ASSERT_EQ(IniWriteString("s", "other", "1", path.c_str()), 1);
        EXPECT_EQ(ReadBytes(path),
                  OnDisk(old.empty() ? "[s]\nother=1\n"
                                     : std::string(c.old) + (old.back() == '\n' ? "" : "\n") + "other=1\n"));
      }
    }
  }
}

// A journal appended to an empty file starts with NULs, as a mark of the
// former format does, but is none: a journal of such a save, left beside
// the file for an empty file (its mark one NUL), is never applied to it,
// and a whole journal in the file reads as its content also for a reader
// that may not write.
TEST(FileSaverTest, JournalOfAnEmptyFileIsNoMarkOfTheFormerFormat) {
  for (const bool whole : {false, true}) {
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(std::string(whole ? "a whole journal, " : "a journal cut short, ") +
                   (readOnly ? "read-only" : "writable"));
      TempDirectory dir;
      const std::string path = dir.Path("p.ini");
      WriteBytes(path, "");
      {
        ScopedPlatformHandle file;
        ASSERT_TRUE(OpenForReading(path, &file));
        FileId id;
        ASSERT_TRUE(IdOfFile(file.Get(), &id));
        ASSERT_FALSE(WriteJournal(path.c_str(), file.Get(), id, WholeFileChange(OnDisk("[s]\nk=stale\n")),
                                  NewSaveMark(0))
                         .empty());
      }
      const std::string region = JournalRegion(0, ChangeBetween("", OnDisk("[s]\nk=new\n")));
      WriteBytes(path, whole ? region : region.substr(0, region.size() / 2));
      SetReadOnly(path, readOnly);
      char out[16];
      IniReadString("s", "k", "none", out, sizeof out, path.c_str());
      EXPECT_STREQ(out, whole ? "new" : "none");
      SetReadOnly(path, false);
      ASSERT_EQ(IniWriteString("s", "other", "1", path.c_str()), 1);
      EXPECT_EQ(ReadBytes(path), OnDisk(whole ? "[s]\nk=new\nother=1\n" : "[s]\nother=1\n"));
    }
  }
}

// A file whose text merely ends as a journal does is read and written as text.
TEST(FileSaverTest, TextThatEndsLikeAJournalIsText) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  const std::string text = OnDisk("[s]\nk=") + "VNTRJNL4";
  WriteBytes(path, text);
  char out[16];
  EXPECT_EQ(IniReadString("s", "k", "", out, sizeof out, path.c_str()), 8);
  EXPECT_STREQ(out, "VNTRJNL4");
  ASSERT_EQ(IniWriteString("s", "n", "1", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=VNTRJNL4\nn=1\n"));
}

// The next reader, or the next writer, completes the save from its journal
// and sees only the new content; the journal goes.
TEST(FileSaverTest, RewriteCutShortIsCompletedByTheNextAccess) {
  for (const bool readFirst : {true, false}) {
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    WriteBytes(path, OnDisk("[s]\nk=old\nother=1\n"));
    LeaveRewriteCutShort(path, "[s]\nk=new\nother=1\n");
    if (readFirst) {
      char out[16];
      EXPECT_EQ(IniReadString("s", "k", "", out, sizeof out, path.c_str()), 3);
      EXPECT_STREQ(out, "new");
      EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\nother=1\n"));
    } else {
      ASSERT_EQ(IniWriteString("s", "more", "2", path.c_str()), 1);
      EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\nother=1\nmore=2\n"));
    }
    EXPECT_EQ(test::ListDirectory(dir), "p.ini;") << readFirst;
  }
}

// A reader that cannot complete a rewrite cut short (it may not write the
// file) reads the content the rewrite was making, from its journal, and
// leaves both for a writer. Without a whole journal of this very file it
// reads what a file it cannot read gives: never the bytes behind the mark,
// where [s] is hidden and [t] holds both the old and the new n.
TEST(FileSaverTest, ReaderThatCannotCompleteACutRewriteSeesOnlyTheNewContent) {
  enum class Journal { kWhole, kNone, kDamaged, kOfAnotherFile, kOfAnotherSave };
  struct Case {
    const char* name;
    Journal journal;
    bool readOnly;
    int32_t count;  // of the read of s/k
    const char* value;
    int32_t number;  // of t/n
  };
  const Case cases[] = {
      {"read-only, whole journal", Journal::kWhole, true, 3, "new", 2},
      {"read-only, no journal", Journal::kNone, true, 0, "dflt", -1},
      {"read-only, damaged journal", Journal::kDamaged, true, 0, "dflt", -1},
      {"read-only, journal of another file", Journal::kOfAnotherFile, true, 0, "dflt", -1},
      {"read-only, journal of another save", Journal::kOfAnotherSave, true, 0, "dflt", -1},
      {"writable, no journal", Journal::kNone, false, 0, "dflt", -1},
      {"writable, journal of another save", Journal::kOfAnotherSave, false, 0, "dflt", -1},
  };
  const std::string newText = "[s]\nk=new\n[t]\nn=2\n";
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    WriteBytes(path, OnDisk("[s]\nk=old\n[t]\nn=1\n"));
    LeaveRewriteCutShort(path, newText);
    const std::string journal = dir.Path(JournalNameFor(IdOf(path)));
    ASSERT_TRUE(std::filesystem::exists(journal)) << c.name;
    if (c.journal == Journal::kNone) {
      std::filesystem::remove(journal);
    } else if (c.journal == Journal::kDamaged) {
      std::string bytes = ReadBytes(journal);
      bytes.back() ^= 1;
      WriteBytes(journal, bytes);
    } else if (c.journal == Journal::kOfAnotherFile) {
      const std::string other = dir.Path("other.ini");
      WriteBytes(other, OnDisk(kOriginal));
      const std::string otherJournal = WriteWholeJournal(other, OnDisk(newText), NewSaveMark(1));
      ASSERT_FALSE(otherJournal.empty()) << c.name;
      std::filesystem::rename(otherJournal, journal);
    } else if (c.journal == Journal::kOfAnotherSave) {
      // Whole, of this file, but made by a save whose mark is not the one
      // the file carries.
      ASSERT_EQ(WriteWholeJournal(path, OnDisk(newText), NewSaveMark(ReadBytes(path).size())), journal)
          << c.name;
    }
    const std::string torn = ReadBytes(path);
    SetReadOnly(path, c.readOnly);
    char out[16];
    EXPECT_EQ(IniReadString("s", "k", "dflt", out, sizeof out, path.c_str()), c.count) << c.name;
    EXPECT_STREQ(out, c.value) << c.name;
    EXPECT_EQ(IniReadInt("t", "n", -1, path.c_str()), c.number) << c.name;
    if (c.readOnly) {
      EXPECT_EQ(ReadBytes(path), torn) << c.name << ": a reader wrote a file it may not write";
      SetReadOnly(path, false);
    }
    if (c.journal == Journal::kWhole) {
      // The journal stayed for the next access that can complete the rewrite.
      EXPECT_EQ(IniReadString("s", "k", "dflt", out, sizeof out, path.c_str()), 3) << c.name;
      EXPECT_EQ(ReadBytes(path), OnDisk(newText)) << c.name;
      EXPECT_FALSE(std::filesystem::exists(journal)) << c.name;
    }
  }
}

// A journal cut short itself was never acted on: the file is whole and stays.
TEST(FileSaverTest, JournalWithoutTheMarkIsNotReplayed) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  ASSERT_FALSE(
      WriteWholeJournal(path, OnDisk("[s]\nk=never\n"), NewSaveMark(OnDisk(kOriginal).size())).empty());
  char out[16];
  IniReadString("s", "k", "", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, "old");
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
}

// Where the file's directory takes no journal (here its name is taken by a
// directory), the journal goes to the user's journal directory; a rewrite
// cut short with its journal there is completed too.
TEST(FileSaverTest, JournalGoesElsewhereWhereTheFilesDirectoryTakesNone) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  const std::string blocked = dir.Path(JournalNameFor(IdOf(path)));
  ASSERT_TRUE(std::filesystem::create_directory(blocked));
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  LeaveRewriteCutShort(path, "[s]\nk=newer\n");
  char out[16];
  EXPECT_EQ(IniReadString("s", "k", "", out, sizeof out, path.c_str()), 5);
  EXPECT_STREQ(out, "newer");
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=newer\n"));
  const std::string local = LocalJournalDirectory() + LocalJournalNameFor(IdOf(path), VolumeOf(path));
  EXPECT_FALSE(std::filesystem::exists(local)) << "the journal stayed";
  std::filesystem::remove(blocked);
}

// Temporary files of creators that died go with the next save beside them
// that makes a file, or that writes a file with a second name (what a
// creator killed between linking its file and removing the temporary name
// leaves); one whose creator still holds it stays.
TEST(FileSaverTest, StaleTemporaryFilesAreRemovedLiveOnesKept) {
  for (const bool linked : {false, true}) {
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    const std::string dead = dir.Path("~vt1234-deadbeef.tmp");
    if (linked) {
      WriteBytes(path, OnDisk(kOriginal));
      std::filesystem::create_hard_link(path, dead);
    } else {
      WriteBytes(dead, "left by a writer that was killed before its file had its name");
    }
    const std::string live = dir.Path("~vt5678-0badf00d.tmp");
    ScopedPlatformHandle held;
    ASSERT_EQ(CreateExclusive(live, &held), CreateResult::kCreated);
    ASSERT_TRUE(TryLockBytes(held.Get(), kCreatorByte, 1, true));
    ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1) << linked;
    EXPECT_EQ(test::ListDirectory(dir), "p.ini;~vt5678-0badf00d.tmp;") << linked;
    EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n")) << linked;
    held.Close();
    RemoveFile(live);
  }
}

// A file that is not there yet is made whole under a name of its own and
// then given its name: no reader sees it empty, and nothing else is left.
TEST(FileSaverTest, NewFileAppearsWhole) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}

TEST(FileSaverTest, ReadOnlyTargetIsLeftAsItWas) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
#else
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
#endif
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), OnDisk(kOriginal));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
#ifdef _WIN32
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST(FileSaverTest, SavedFileKeepsTheOriginalsAttributes) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
#endif
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
}

// A reader in another thread sees the old file or the new one, never a
// part of either.
TEST(FileSaverTest, ReadersNeverSeeAPartlyWrittenFile) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  const std::string first(200, 'a');
  const std::string second(300, 'b');
  ASSERT_EQ(IniWriteString("s", "k", first.c_str(), path.c_str()), 1);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    char out[512];
    while (!done) {
      IniReadString("s", "k", "", out, sizeof(out), path.c_str());
      if (out != first && out != second) ++torn;
    }
  });
  constexpr int kWrites = 40;
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(IniWriteString("s", "k", (i % 2 == 0 ? second : first).c_str(), path.c_str()), 1) << i;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// The bytes `change` makes of `stored`, as a save writes them.
std::string Applied(std::string stored, const FileChange& change) {
  const size_t offset = static_cast<size_t>(change.offset);
  if (stored.size() < offset + change.bytes.size()) stored.resize(offset + change.bytes.size());
  stored.replace(offset, change.bytes.size(), change.bytes);
  stored.resize(static_cast<size_t>(change.length));
  stored.replace(0, stored.size() < kMarkBytes ? stored.size() : kMarkBytes, change.first,
                 stored.size() < kMarkBytes ? stored.size() : kMarkBytes);
  return stored;
}

// A save writes the range from the first byte that differs from what it
// loaded to the last (to the end where the length changes), and that range
// makes the new bytes of the old ones.
TEST(FileSaverTest, ChangeBetweenSpansOnlyWhatDiffers) {
  struct Case {
    std::string stored;
    std::string bytes;
    uint64_t offset;
    std::string range;
  };
  const std::string before(1000, 'a');
  const std::string after(1000, 'b');
  const Case cases[] = {
      {"[s]\nk=1\n", "[s]\nk=2\n", 6, "2"},
      {"[s]\nk=1\n", "[s]\nk=12\n", 7, "2\n"},
      {"[s]\nk=12\n", "[s]\nk=1\n", 7, "\n"},
      {"abca", "abda", 2, "d"},
      {"aaaa", "aaaaa", 4, "a"},
      {"aaaaa", "aaaa", 4, ""},
      {"x", "y", 0, "y"},
      {"", "[s]\n", 0, "[s]\n"},
      {before + "1" + after, before + "2" + after, 1000, "2"},
      {before + "12" + after, before + "21" + after, 1000, "21"},
  };
  for (const Case& c : cases) {
    const FileChange change = ChangeBetween(c.stored, c.bytes);
    EXPECT_EQ(change.offset, c.offset) << c.bytes;
    EXPECT_EQ(std::string(change.bytes), c.range) << c.bytes;
    EXPECT_EQ(Applied(c.stored, change), c.bytes) << c.bytes;
  }
  // Random edits of random texts of few letters, so that runs of equal
  // bytes meet the edges of the range and of the compared blocks.
  srand(7);
  for (int round = 0; round < 2000; ++round) {
    std::string stored(static_cast<size_t>(rand() % 700), 'a');
    for (char& c : stored) c = static_cast<char>('a' + rand() % 2);
    std::string bytes = stored;
    const size_t at = bytes.empty() ? 0 : static_cast<size_t>(rand()) % bytes.size();
    switch (rand() % 3) {
      case 0:
        bytes.insert(at, std::string(static_cast<size_t>(1 + rand() % 300), 'b'));
        break;
      case 1:
        bytes.erase(at, static_cast<size_t>(rand() % 300));
        break;
      default:
        if (!bytes.empty()) bytes[at] = bytes[at] == 'a' ? 'b' : 'a';
        break;
    }
    const FileChange change = ChangeBetween(stored, bytes);
    ASSERT_EQ(Applied(stored, change), bytes) << round;
    if (stored.size() == bytes.size() && stored != bytes) {
      EXPECT_NE(change.bytes.front(), stored[static_cast<size_t>(change.offset)]) << round;
      EXPECT_NE(change.bytes.back(), stored[static_cast<size_t>(change.offset) + change.bytes.size() - 1])
          << round;
    }
  }
}

// A program that takes no lock and writes the file between the writer's
// load and its save makes the save write the whole file, never the range it
// found against bytes that are no longer there.
TEST(FileSaverTest, FileWrittenWithoutTheLockSinceTheLoadIsWrittenWhole) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk("[s]\nk=old\nother=1\n"));
  WriteLock lock(path.c_str());
  ASSERT_TRUE(lock.Held());
  std::string stored;
  ASSERT_EQ(lock.Load(&stored), WholeRead::kRead);
  EXPECT_EQ(stored, OnDisk("[s]\nk=old\nother=1\n"));
  WriteBytes(path, OnDisk("[ss]\nk=old\nother=1\n"));
  const std::string next = OnDisk("[s]\nk=new\nother=1\n");
  const std::string_view before = stored;
  ASSERT_EQ(lock.Save(next, &before), SaveResult::kSaved);
  EXPECT_EQ(ReadBytes(path), next);
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}

// Where the directory takes no temporary name (here: too long), the file is
// rewritten in place.
TEST(FileSaverTest, RewritesInPlaceWhereNoTemporaryNameFits) {
  TempDirectory dir;
  const std::string path = dir.Path(LongestFileName(dir));
  WriteBytes(path, OnDisk(kOriginal));
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  EXPECT_EQ(test::ListDirectory(dir), LongestFileName(dir) + ";");
}

#ifdef _WIN32
// A program that holds the file open for reading (as the C runtime's
// fopen "r" does: shared for reading and writing) never fails a write; one
// that denies writing makes it give 0 with the sharing violation, the file
// untouched.
TEST(FileSaverTest, ForeignReaderNeverFailsAWrite) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  FILE* foreign = fopen(path.c_str(), "r");
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  fclose(foreign);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  HANDLE holder =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(IniWriteString("s", "k", "newer", path.c_str()), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(holder);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}
#else
// Writes beyond a file size limit fail part-way, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

constexpr rlim_t kSmallDisk = 64;

TEST(FileSaverTest, WriteFailingPartWayLeavesTheOriginal) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, kOriginal);
  const std::string value(2 * kSmallDisk, 'v');
  {
    FileSizeLimit limit(kSmallDisk);
    EXPECT_EQ(IniWriteString("s", "k", value.c_str(), path.c_str()), 0);
  }
  EXPECT_EQ(ReadBytes(path), kOriginal);
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}

// Where the temporary name does not fit, the in-place rewrite reports a
// failing write.
TEST(FileSaverTest, InPlaceRewriteReportsAFailingWrite) {
  TempDirectory dir;
  const std::string path = dir.Path(LongestFileName(dir));
  WriteBytes(path, kOriginal);
  const std::string value(2 * kSmallDisk, 'v');
  FileSizeLimit limit(kSmallDisk);
  EXPECT_EQ(IniWriteString("s", "k", value.c_str(), path.c_str()), 0);
}

// A file with a second hard link takes the text in place; a write that fails
// part-way leaves it byte for byte, with both names.
TEST(FileSaverTest, HardLinkedFileFailingPartWayStaysWhole) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  const std::string other = dir.Path("q.ini");
  WriteBytes(path, kOriginal);
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const std::string value(2 * kSmallDisk, 'v');
  {
    FileSizeLimit limit(kSmallDisk);
    EXPECT_EQ(IniWriteString("s", "k", value.c_str(), path.c_str()), 0);
  }
  EXPECT_EQ(ReadBytes(path), kOriginal);
  EXPECT_EQ(ReadBytes(other), kOriginal);
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;q.ini;");
}

// What the replace keeps of the file: a symbolic link stays one and its
// target takes the text; every hard link sees it; the owner and permission
// bits stay (a file that a new one would not match is rewritten in place).
TEST(FileSaverTest, ReplaceKeepsLinksNamesAndModes) {
  struct Case {
    const char* what;
    const char* written;
    const char* other;  // another name of the same file
    mode_t mode;
  };
  const Case cases[] = {
      {"symbolic link", "link.ini", "target.ini", 0644},
      {"second hard link", "first.ini", "second.ini", 0644},
      {"private file", "p.ini", "p.ini", 0600},
      {"set-group-id bit", "g.ini", "g.ini", 02640},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string written = dir.Path(c.written);
    const std::string other = dir.Path(c.other);
    WriteBytes(other, kOriginal);
    ASSERT_EQ(chmod(other.c_str(), c.mode), 0) << c.what;
    if (std::string(c.what) == "symbolic link") {
      ASSERT_EQ(symlink(c.other, written.c_str()), 0);
    } else if (written != other) {
      ASSERT_EQ(link(other.c_str(), written.c_str()), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(other.c_str(), &before), 0);
    ASSERT_EQ(IniWriteString("s", "k", "new", written.c_str()), 1) << c.what;
    EXPECT_EQ(ReadBytes(other), "[s]\nk=new\n") << c.what;
    struct stat after, link;
    ASSERT_EQ(stat(other.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode) << c.what;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
    EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
    ASSERT_EQ(lstat(written.c_str(), &link), 0);
    EXPECT_EQ(S_ISLNK(link.st_mode), std::string(c.what) == "symbolic link") << c.what;
    if (written != other && !S_ISLNK(link.st_mode)) {
      EXPECT_EQ(link.st_ino, after.st_ino) << c.what << ": the names split";
    }
  }
}
#endif

}  // namespace
}  // namespace vantor
