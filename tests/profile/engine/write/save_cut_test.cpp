// A save cut short at every step it takes, by a kill or by a power loss,
// leaves a disk on which the next access reads the old content or the new
// one, whole, and then makes that content whole on the disk.
//
// The saver's changes to the disk are watched (disk_changes.h) and played
// into a model of the files a save touches (the profile alone; a change to
// any other is a failure): at each step, a kill leaves every change made so
// far, and a power loss leaves what was flushed plus any of the changes
// made since, in order, a write also in part. Each such disk is then made
// for real and accessed: by a reader that may not write the file, by one
// that may, and by a writer. Where a kill left the journal whole, the
// completion that follows is watched and cut in the same way.
//
// Saves of the former format (a mark in the file's first bytes, a journal
// file of its own) are still completed; the last test makes what such a
// save left.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "profile/engine/ini_engine.h"
#include "profile/engine/platform/disk_changes.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/read/read_cache.h"
#include "profile/engine/write/file_saver.h"
#include "profile/engine/write/marked_save.h"
#include "tests/profile/engine/engine_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::ReadBytes;
using test::SetReadOnly;
using test::WriteBytes;

struct Content {
  bool exists = false;
  std::string bytes;
  bool operator<(const Content& other) const {
    return std::tie(exists, bytes) < std::tie(other.exists, other.bytes);
  }
};

// A change the model keeps: kWrite of `bytes` at `offset`, kSetLength to
// `offset`, kCreate, kRemove.
struct Change {
  DiskChange change;
  uint64_t offset;
  std::string bytes;
};

void Apply(const Change& change, Content* content) {
  switch (change.change) {
    case DiskChange::kCreate:
      *content = Content{true, {}};
      break;
    case DiskChange::kRemove:
      *content = Content{};
      break;
    case DiskChange::kSetLength:
      if (content->exists) content->bytes.resize(static_cast<size_t>(change.offset));
      break;
    case DiskChange::kWrite:
      if (!content->exists) break;
      if (content->bytes.size() < change.offset + change.bytes.size())
        content->bytes.resize(static_cast<size_t>(change.offset + change.bytes.size()));
      content->bytes.replace(static_cast<size_t>(change.offset), change.bytes.size(), change.bytes);
      break;
    case DiskChange::kFlush:
    case DiskChange::kPlace:
      break;
  }
}

// One file of the model: what a power loss keeps for certain, what the
// changes since the last flush would add, and what a kill keeps.
struct ModelFile {
  Content durable;
  std::vector<Change> pending;
  Content current;

  void Take(const Change& change) {
    if (change.change == DiskChange::kFlush) {
      durable = current;
      pending.clear();
      return;
    }
    pending.push_back(change);
    Apply(change, &current);
  }

  // Every content a power loss may leave: the durable one with any of the
  // pending changes made, in order; a write of more than one byte also
  // only in its first half or only in its second (the disk writes pages in
  // any order, and a page not written past the old end reads as zeros),
  // unless it lies within the first bytes (one sector, written whole).
  std::vector<Content> Survivors() const {
    std::vector<Content> out{durable};
    for (const Change& change : pending) {
      const size_t kept = out.size();
      for (size_t i = 0; i < kept; ++i) {
        Content whole = out[i];
        Apply(change, &whole);
        out.push_back(whole);
        const bool inFirstSector = change.offset + change.bytes.size() <= kMarkBytes;
        if (change.change == DiskChange::kWrite && change.bytes.size() > 1 && !inFirstSector) {
          const size_t half = change.bytes.size() / 2;
          Content first = out[i];
          Apply(Change{change.change, change.offset, change.bytes.substr(0, half)}, &first);
          out.push_back(first);
          Content second = out[i];
          Apply(Change{change.change, change.offset + half, change.bytes.substr(half)}, &second);
          out.push_back(second);
        }
      }
    }
    return out;
  }
};

// Watches one save of `path`: every content a kill or a power loss before
// any of its changes (or after the last) would leave. Given what a kill
// left, it watches the access after it, on a disk that may not hold all of
// that.
class SaveWatcher {
 public:
  explicit SaveWatcher(const std::string& path) {
    profile_.durable = profile_.current = Content{true, ReadBytes(path)};
    Start(path);
  }
  SaveWatcher(const std::string& path, const ModelFile& killed) : profile_(killed) { Start(path); }
  ~SaveWatcher() { ObserveDiskChanges(nullptr, nullptr); }
  SaveWatcher(const SaveWatcher&) = delete;
  SaveWatcher& operator=(const SaveWatcher&) = delete;

  // The contents, with the one after the whole save.
  std::set<Content> States() {
    ObserveDiskChanges(nullptr, nullptr);
    Record();
    return states_;
  }
  // The disks so far, with the one now; the watch goes on with none.
  std::set<Content> TakeStates() {
    Record();
    std::set<Content> taken;
    taken.swap(states_);
    return taken;
  }
  // What each kill during the watch would leave.
  const std::vector<ModelFile>& Kills() const { return kills_; }
  const ModelFile& Profile() const { return profile_; }
  int Changes() const { return changes_; }

 private:
  void Start(const std::string& path) {
    ScopedPlatformHandle file;
    EXPECT_TRUE(OpenForReading(path, &file));
    EXPECT_TRUE(IdOfFile(file.Get(), &profileId_));
    ObserveDiskChanges(&SaveWatcher::Observe, this);
  }

  static void Observe(const DiskChangeCall& call, void* context) {
    static_cast<SaveWatcher*>(context)->Take(call);
  }

  void Take(const DiskChangeCall& call) {
    Record();
    ++changes_;
    FileId id;
    EXPECT_TRUE(call.path == nullptr && IdOfFile(call.file, &id) && id.index == profileId_.index)
        << "a save changed another file";
    profile_.Take(
        Change{call.change, call.offset, std::string(call.bytes != nullptr ? call.bytes : "", call.count)});
  }

  void Record() {
    kills_.push_back(profile_);
    states_.insert(profile_.current);
    for (const Content& profile : profile_.Survivors()) states_.insert(profile);
  }

  FileId profileId_;
  ModelFile profile_;
  std::set<Content> states_;
  std::vector<ModelFile> kills_;
  int changes_ = 0;
};

struct Key {
  const char* section;
  const char* key;
};

// The values of `keys` as the library reads them ("-" for none).
std::vector<std::string> ValuesOf(const std::vector<Key>& keys, const std::string& path) {
  std::vector<std::string> values;
  for (const Key& key : keys) {
    char out[64];
    IniReadString(key.section, key.key, "-", out, sizeof out, path.c_str());
    values.push_back(out);
  }
  return values;
}

// Everything the library reads of the file: each section with its keys
// and their values, in file order.
std::string Everything(const std::string& path) {
  constexpr uint32_t kListBytes = 4096;
  char sections[kListBytes];
  IniReadString(nullptr, nullptr, "", sections, sizeof sections, path.c_str());
  std::string all;
  for (const char* section = sections; *section != '\0'; section += strlen(section) + 1) {
    all += std::string("[") + section + "]";
    char keys[kListBytes];
    IniReadString(section, nullptr, "", keys, sizeof keys, path.c_str());
    for (const char* key = keys; *key != '\0'; key += strlen(key) + 1) {
      char value[kListBytes];
      IniReadString(section, key, "", value, sizeof value, path.c_str());
      all += std::string(key) + "=" + value + ";";
    }
  }
  return all;
}

void Make(const std::string& path, const Content& content);

// What a later write of z/later makes of each of `contents`, by what the
// library reads of it.
std::map<std::string, std::string> LaterWrites(const std::string& path,
                                               const std::vector<std::string>& contents) {
  std::map<std::string, std::string> later;
  for (const std::string& bytes : contents) {
    Make(path, Content{true, bytes});
    const std::string read = Everything(path);
    EXPECT_EQ(IniWriteString("z", "later", "2", path.c_str()), 1);
    later[read] = ReadBytes(path);
  }
  EXPECT_EQ(later.size(), contents.size()) << "two of the contents read alike";
  return later;
}

// Makes each of the disks and reads it: a reader that may not write, then
// one that may, read one of the contents `later` holds, whole; the write
// after them makes of it what `later` says.
void ExpectEachDiskReadsWhole(const std::string& path, const std::set<Content>& states,
                              const std::map<std::string, std::string>& later) {
  for (const Content& state : states) {
    const std::string& shown = state.bytes;
    Make(path, state);
    SetReadOnly(path, true);
    const std::string unwritable = Everything(path);
    EXPECT_EQ(later.count(unwritable), 1u)
        << "a reader that may not write read " << unwritable << " of " << shown;
    SetReadOnly(path, false);
    ForgetCachedCopy(path.c_str());
    const std::string seen = Everything(path);
    const auto after = later.find(seen);
    EXPECT_TRUE(after != later.end()) << "a reader read " << seen << " of " << shown;
    EXPECT_EQ(IniWriteString("z", "later", "2", path.c_str()), 1) << shown;
    if (after != later.end()) EXPECT_EQ(ReadBytes(path), after->second) << "the next write after " << shown;
  }
}

void Make(const std::string& path, const Content& content) {
  if (content.exists) {
    WriteBytes(path, content.bytes);
  } else {
    RemoveFile(path);
  }
  ForgetCachedCopy(path.c_str());
}

// A save: of a key, or (with no section) of the whole text.
struct Case {
  const char* name;
  const char* old;
  const char* section;
  const char* key;
  const char* value;
  const char* text;
};

const std::vector<Key> kKeys = {{"a", "k"}, {"a", "long"}, {"a", "new"},   {"b", "x"},
                                {"b", "y"}, {"c", "last"}, {"c", "added"}, {"d", "n"}};
const char kFixture[] = "[a]\nk=1\nlong=some text\n; a note\n[b]\nx=2\ny=3\n\n[c]\nlast=4\n";

const Case kCases[] = {
    {"a value of the same length", kFixture, "b", "x", "9", nullptr},
    {"a longer value near the start", kFixture, "a", "k", "one that is longer", nullptr},
    {"a key removed", kFixture, "b", "y", nullptr, nullptr},
    {"a key added to the last section", kFixture, "c", "added", "5", nullptr},
    {"a section added", kFixture, "d", "n", "6", nullptr},
    {"the first byte changes", " [a]\nk=1\n[b]\nx=2\n", "a", "k", "7", nullptr},
    {"a file that was empty", "", "a", "k", "8", nullptr},
    {"a file shorter than the mark", "[a]\n", "a", "k", "9", nullptr},
    {"the whole file saved", kFixture, nullptr, nullptr, nullptr, "[a]\nk=text\n[c]\nlast=10\n"},
    {"the whole file cut shorter than the mark", kFixture, nullptr, nullptr, nullptr, "[c]\n"},
};

// Makes the case's save of `path`.
bool Save(const Case& c, const std::string& path) {
  return c.section != nullptr ? IniWriteString(c.section, c.key, c.value, path.c_str()) == 1
                              : SaveTextFile(path.c_str(), c.text);
}

// Makes the case's save of `path`, watched: what each kill during it that
// left the journal whole would leave.
std::vector<ModelFile> KillsWithAWholeJournal(const Case& c, const std::string& path) {
  std::vector<ModelFile> kills;
  SaveWatcher watcher(path);
  EXPECT_TRUE(Save(c, path));
  watcher.States();
  for (const ModelFile& killed : watcher.Kills()) {
    SaveJournal whole;
    if (FindSaveJournal(killed.current.bytes, &whole)) kills.push_back(killed);
  }
  EXPECT_FALSE(kills.empty()) << "no kill left the journal whole";
  return kills;
}

TEST(SaveCutTest, EveryCutLeavesTheOldOrTheNewContentWhole) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    const std::string old = OnDisk(c.old);
    WriteBytes(path, old);
    const std::vector<std::string> oldValues = ValuesOf(kKeys, path);
    std::set<Content> states;
    std::vector<ModelFile> kills;
    {
      SaveWatcher watcher(path);
      ASSERT_TRUE(Save(c, path));
      states = watcher.States();
      kills = watcher.Kills();
      // The model follows the disk.
      EXPECT_EQ(watcher.Profile().current.bytes, ReadBytes(path));
      EXPECT_GT(watcher.Changes(), 0);
    }
    const std::string saved = ReadBytes(path);
    const std::vector<std::string> newValues = ValuesOf(kKeys, path);
    ASSERT_NE(oldValues, newValues);
    // What a later write makes of either content.
    std::string after[2];
    for (int i = 0; i < 2; ++i) {
      Make(path, Content{true, i == 0 ? old : saved});
      ASSERT_EQ(IniWriteString("z", "after", "1", path.c_str()), 1);
      after[i] = ReadBytes(path);
    }

    for (const Content& state : states) {
      const std::string& shown = state.bytes;
      Make(path, state);
      ASSERT_TRUE(state.exists);
      SetReadOnly(path, true);
      const std::vector<std::string> unwritable = ValuesOf(kKeys, path);
      EXPECT_TRUE(unwritable == oldValues || unwritable == newValues)
          << "a reader that may not write read " << shown;
      EXPECT_EQ(ReadBytes(path), state.bytes) << "a reader changed a file it may not write";
      SetReadOnly(path, false);
      ForgetCachedCopy(path.c_str());
      const std::vector<std::string> seen = ValuesOf(kKeys, path);
      const bool wasNew = seen == newValues;
      EXPECT_TRUE(wasNew || seen == oldValues) << "a reader read " << shown;
      EXPECT_EQ(IniWriteString("z", "after", "1", path.c_str()), 1) << shown;
      EXPECT_EQ(ReadBytes(path), after[wasNew ? 1 : 0]) << "the next write after " << shown;
      EXPECT_EQ(test::ListDirectory(dir), "p.ini;") << shown;
    }
    // A kill that left the journal whole, then the access that completes
    // the save, itself cut by a power loss at any of its steps.
    size_t completionDisks = 0;
    for (const ModelFile& killed : kills) {
      const Content& left = killed.current;
      SaveJournal whole;
      if (!FindSaveJournal(left.bytes, &whole)) continue;
      Make(path, left);
      std::set<Content> during;
      {
        SaveWatcher watcher(path, killed);
        EXPECT_EQ(ValuesOf(kKeys, path), newValues) << "the completion of " << left.bytes;
        during = watcher.States();
      }
      completionDisks += during.size();
      for (const Content& state : during) {
        const std::string& shown = state.bytes;
        Make(path, state);
        SetReadOnly(path, true);
        const std::vector<std::string> unwritable = ValuesOf(kKeys, path);
        EXPECT_TRUE(unwritable == oldValues || unwritable == newValues)
            << "after a completion cut short, a reader that may not write read " << shown;
        SetReadOnly(path, false);
        ForgetCachedCopy(path.c_str());
        const std::vector<std::string> seen = ValuesOf(kKeys, path);
        EXPECT_TRUE(seen == oldValues || seen == newValues)
            << "after a completion cut short, a reader read " << shown;
      }
    }
    printf("%s: %zu disks a cut may leave, %zu more a cut completion\n", c.name, states.size(),
           completionDisks);
  }
}

// The cut that ends a save is not flushed: it is still pending while the
// next save writes, and a power loss may keep any of that save's writes
// without the cut. Two saves in one watch: every disk reads as one of the
// three contents, and once the first save is acknowledged never as the
// one before it.
TEST(SaveCutTest, SaveAfterAnUnflushedCutLeavesAWholeContent) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    WriteBytes(path, OnDisk(c.old));

    std::set<Content> duringFirst, duringSecond;
    {
      SaveWatcher watcher(path);
      ASSERT_TRUE(Save(c, path));
      duringFirst = watcher.TakeStates();
      ASSERT_EQ(IniWriteString("z", "after", "1", path.c_str()), 1);
      duringSecond = watcher.States();
    }
    const std::string secondBytes = ReadBytes(path);
    Make(path, Content{true, OnDisk(c.old)});
    ASSERT_TRUE(Save(c, path));
    const std::string firstBytes = ReadBytes(path);
    ExpectEachDiskReadsWhole(path, duringFirst, LaterWrites(path, {OnDisk(c.old), firstBytes}));
    ExpectEachDiskReadsWhole(path, duringSecond, LaterWrites(path, {firstBytes, secondBytes}));
  }
}

// A kill that left a journal whole, then the read that completes the save,
// then a write: the completion's cut is no more flushed than a save's, so
// a power loss during the write may keep any of its changes without that
// cut. Every disk reads whole: before the completion is done, as the
// content before the kill or the one the journal makes; after it, as that
// one or the write's.
TEST(SaveCutTest, WriteAfterACompletionLeavesAWholeContent) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    const std::string old = OnDisk(c.old);
    WriteBytes(path, old);
    const std::vector<ModelFile> kills = KillsWithAWholeJournal(c, path);
    const std::string saved = ReadBytes(path);
    ASSERT_EQ(IniWriteString("z", "after", "1", path.c_str()), 1);
    const std::string written = ReadBytes(path);
    const std::map<std::string, std::string> beforeCompletion = LaterWrites(path, {old, saved});
    const std::map<std::string, std::string> afterCompletion = LaterWrites(path, {saved, written});

    for (const ModelFile& killed : kills) {
      Make(path, killed.current);
      std::set<Content> completing, writing;
      {
        SaveWatcher watcher(path, killed);
        Everything(path);
        completing = watcher.TakeStates();
        ASSERT_EQ(IniWriteString("z", "after", "1", path.c_str()), 1);
        writing = watcher.States();
      }
      ExpectEachDiskReadsWhole(path, completing, beforeCompletion);
      ExpectEachDiskReadsWhole(path, writing, afterCompletion);
    }
  }
}

// A save killed with its journal whole, then a whole-text save, which
// loads nothing: cut short at any step by a power loss, it leaves the
// content before the kill, the one the journal makes or the text, whole.
TEST(SaveCutTest, WholeTextSaveAfterAKilledSaveLeavesAWholeContent) {
  const std::string text = "[t]\nk=final\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    WriteBytes(path, OnDisk(c.old));
    const std::vector<ModelFile> kills = KillsWithAWholeJournal(c, path);
    const std::string saved = ReadBytes(path);
    ASSERT_TRUE(SaveTextFile(path.c_str(), text));
    const std::map<std::string, std::string> later =
        LaterWrites(path, {OnDisk(c.old), saved, ReadBytes(path)});

    for (const ModelFile& killed : kills) {
      Make(path, killed.current);
      std::set<Content> during;
      {
        SaveWatcher watcher(path, killed);
        ASSERT_TRUE(SaveTextFile(path.c_str(), text));
        during = watcher.States();
      }
      ExpectEachDiskReadsWhole(path, during, later);
    }
  }
}

// A marked save of the former format, as a kill after its mark left it:
// the file's first bytes are the mark, and the journal of the change to
// `text` lies beside `path`.
void LeaveMarkedSave(const std::string& path, const std::string& text) {
  const std::string old = ReadBytes(path);
  ScopedPlatformHandle file;
  ASSERT_EQ(OpenForUpdate(path.c_str(), &file), UpdateOpen::kOpened);
  FileId id;
  ASSERT_TRUE(IdOfFile(file.Get(), &id));
  const SaveMark mark = NewSaveMark(old.size());
  ASSERT_FALSE(WriteJournal(path.c_str(), file.Get(), id, ChangeBetween(old, text), mark).empty());
  ASSERT_TRUE(WriteAt(file.Get(), 0, mark.bytes, mark.count));
}

// One file under two names in two directories, saved by the former format:
// a save through the first was killed before its mark, leaving a whole
// journal beside that name; a write through the second is acknowledged; a
// save through the second is killed after its mark, with its journal
// beside the second name. The first name's journal, of an earlier save,
// must never be applied: it would undo the acknowledged write and the save
// the mark stands for.
TEST(SaveCutTest, JournalOfAnotherSaveIsNeverApplied) {
  TempDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.Path("d1")));
  ASSERT_TRUE(std::filesystem::create_directory(dir.Path("d2")));
  const std::string a = dir.Path("d1/a.ini");
  const std::string b = dir.Path("d2/b.ini");
  const std::string old = OnDisk("[s]\nk=1\n");
  WriteBytes(a, old);
  std::filesystem::create_hard_link(a, b);
  ScopedPlatformHandle opened;
  ASSERT_TRUE(OpenForReading(a, &opened));
  FileId id;
  ASSERT_TRUE(IdOfFile(opened.Get(), &id));
  ASSERT_FALSE(WriteJournal(a.c_str(), opened.Get(), id, ChangeBetween(old, OnDisk("[s]\nk=2\n")),
                            NewSaveMark(old.size()))
                   .empty());
  opened.Close();
  ASSERT_TRUE(std::filesystem::exists(dir.Path("d1/" + JournalNameFor(id))));
  ASSERT_EQ(IniWriteString("s", "k", "3", b.c_str()), 1);
  const std::string acknowledged = ReadBytes(b);
  ASSERT_EQ(acknowledged, OnDisk("[s]\nk=3\n"));
  ASSERT_NO_FATAL_FAILURE(LeaveMarkedSave(b, OnDisk("[s]\nk=4\n")));
  const std::string marked = ReadBytes(b);
  ASSERT_EQ(marked[0], kInterruptedSaveMark);
  ForgetCachedCopy(a.c_str());
  ForgetCachedCopy(b.c_str());

  // Through the first name no journal of the save the mark stands for is
  // found: nothing is read, and nothing written.
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "a reader that may not write" : "a reader that may");
    SetReadOnly(a, readOnly);
    char out[16];
    IniReadString("s", "k", "none", out, sizeof out, a.c_str());
    EXPECT_STRNE(out, "2") << "a journal of another save was applied";
    EXPECT_STREQ(out, "none");
    SetReadOnly(a, false);
    EXPECT_EQ(ReadBytes(a), marked);
    ForgetCachedCopy(a.c_str());
  }
  EXPECT_EQ(IniWriteString("s", "other", "5", a.c_str()), 0);
  EXPECT_EQ(ReadBytes(a), marked);
  // Through the second name the save is completed; both names then read it.
  char out[16];
  IniReadString("s", "k", "none", out, sizeof out, b.c_str());
  EXPECT_STREQ(out, "4");
  EXPECT_EQ(ReadBytes(a), OnDisk("[s]\nk=4\n"));
  ForgetCachedCopy(a.c_str());
  IniReadString("s", "k", "none", out, sizeof out, a.c_str());
  EXPECT_STREQ(out, "4");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("d2/" + JournalNameFor(id))));
}

// A write that makes the file flushes it after it got its name: the earlier
// flush of the temporary file made its bytes durable, not the name, and
// without a later one a power loss could leave no file of that name.
TEST(SaveCutTest, MadeFileReachesTheDiskUnderItsName) {
  struct Seen {
    DiskChange change;
    std::string path;
    FileId id;  // of a flushed file
  };
  struct Watch {
    static void Observe(const DiskChangeCall& call, void* context) {
      Seen seen{call.change, call.path != nullptr ? *call.path : std::string(), FileId{}};
      if (call.change == DiskChange::kFlush) {
        EXPECT_TRUE(IdOfFile(call.file, &seen.id));
      }
      static_cast<std::vector<Seen>*>(context)->push_back(seen);
    }
  };
  for (const bool wholeText : {false, true}) {
    SCOPED_TRACE(wholeText ? "the whole text saved" : "a key written");
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    std::vector<Seen> seen;
    ObserveDiskChanges(&Watch::Observe, &seen);
    const bool written = wholeText ? SaveTextFile(path.c_str(), "[s]\nk=1\n")
                                   : IniWriteString("s", "k", "1", path.c_str()) == 1;
    ObserveDiskChanges(nullptr, nullptr);
    ASSERT_TRUE(written);
    ScopedPlatformHandle made;
    ASSERT_TRUE(OpenForReading(path, &made));
    FileId id;
    ASSERT_TRUE(IdOfFile(made.Get(), &id));
    size_t named = seen.size();
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].change == DiskChange::kPlace && seen[i].path == path) named = i;
    }
    ASSERT_LT(named, seen.size()) << "the file got its name unseen";
    bool flushed = false;
    for (size_t i = named + 1; i < seen.size(); ++i)
      flushed = flushed || (seen[i].change == DiskChange::kFlush && seen[i].id.index == id.index);
    EXPECT_TRUE(flushed) << "no flush of the file after it got its name";
  }
}

}  // namespace
}  // namespace vantor
