// The journal a save appends to the file: read back whole, never mistaken
// for text when cut short, never taken whole when any byte of it differs.
#include "profile/engine/write/save_journal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vantor {
namespace {

struct Case {
  const char* what;
  std::string old;
  std::string text;
};

// Old and new contents whose changes hold every byte the journal escapes.
std::vector<Case> Cases() {
  return {
      {"one value", "[s]\r\nk=1\r\n", "[s]\r\nk=2\r\n"},
      {"a key added", "[s]\r\nk=1\r\n", "[s]\r\nk=1\r\nn=\\0\\n\r\n"},
      {"a key removed", "[s]\r\nk=1\r\nn=2\r\n", "[s]\r\nk=1\r\n"},
      {"bytes the journal escapes", "x", std::string("a\0b\nc\rd\0\0", 10) + "0nr\x80\x8a\x8d\x80\xff"},
      {"an empty file", "", "[s]\r\nk=1\r\n"},
      {"an empty file, a short text", "", "[s]"},
      {"to nothing", "[s]\r\n", ""},
      {"a last line without a line end", "[s]\r\nk=1", "[s]\r\nk=22"},
  };
}

std::string WithJournal(const Case& c, FileChange* change) {
  *change = ChangeBetween(c.old, c.text);
  return c.old + JournalRegion(c.old.size(), *change);
}

TEST(SaveJournalTest, ReadsBackWholeAndMakesTheNewContent) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    FileChange change;
    const std::string file = WithJournal(c, &change);
    ASSERT_TRUE(EndsLikeJournal(file));
    SaveJournal journal;
    ASSERT_TRUE(FindSaveJournal(file, &journal));
    EXPECT_EQ(journal.change.offset, change.offset);
    EXPECT_EQ(journal.change.length, change.length);
    EXPECT_EQ(std::string(journal.change.bytes), std::string(change.bytes));
    EXPECT_EQ(ContentUnder(file, journal.change), c.text);
    // However much of the range reached the text, the content is the same.
    std::string written = file;
    written.replace(static_cast<size_t>(change.offset), change.bytes.size(), change.bytes);
    ASSERT_TRUE(FindSaveJournal(written, &journal)) << "the range overwrote the journal";
    EXPECT_EQ(ContentUnder(written, journal.change), c.text);
    // What the journal adds holds no line end, and starts with a NUL.
    const std::string added = file.substr(c.old.size());
    EXPECT_EQ(added.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(added[0], '\0');
  }
}

// A journal cut short while it was appended, as a kill (the bytes up to a
// point) or a power loss (any part, the rest zeros) leaves it, is no whole
// journal, and the writer takes the file for its old text.
TEST(SaveJournalTest, JournalCutShortIsNoneAndLeavesTheOldText) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    FileChange change;
    const std::string file = WithJournal(c, &change);
    const size_t added = file.size() - c.old.size();
    // Zeros over the padding alone leave the journal whole.
    const size_t padding = file.find("VNTRJNL4", c.old.size()) - c.old.size();
    // Of an empty file's journal a kill or a power loss leaves a page or
    // more, never fewer bytes than a mark of the former format holds.
    const size_t fewest = c.old.empty() ? kMarkBytes : 1;
    for (size_t kept = fewest; kept < added; ++kept) {
      std::vector<std::string> cuts = {file.substr(0, c.old.size() + kept)};
      if (added - kept > padding) {
        std::string tail = file;
        for (size_t i = c.old.size(); i < c.old.size() + added - kept; ++i) tail[i] = '\0';
        cuts.push_back(tail);
      }
      for (const std::string& cut : cuts) {
        SaveJournal journal;
        EXPECT_FALSE(FindSaveJournal(cut, &journal)) << kept;
        EXPECT_EQ(LengthWithoutTornJournal(cut), c.old.size()) << kept;
      }
    }
  }
}

TEST(SaveJournalTest, AnyByteChangedInTheJournalMakesItNone) {
  const Case c = Cases()[3];
  FileChange change;
  const std::string file = WithJournal(c, &change);
  // The journal proper starts after the padding, at its first magic byte.
  const size_t start = file.find("VNTRJNL4");
  ASSERT_NE(start, std::string::npos);
  for (size_t i = start; i < file.size(); ++i) {
    std::string damaged = file;
    damaged[i] ^= 0x20;
    SaveJournal journal;
    EXPECT_FALSE(FindSaveJournal(damaged, &journal)) << i;
  }
}

// Text the writer keeps: the last line holds no NUL, or the file starts
// with one followed by the tag of a mark of the former format.
TEST(SaveJournalTest, TextIsNotTakenForAJournal) {
  const struct {
    std::string file;
    size_t length;
  } cases[] = {
      {"[s]\r\nk=VNTRJNL4", 15},
      {"[s]\r\nk=1\r\n", 10},
      {std::string("\0tag4567[s]k=1", 14), 14},
      {std::string("\0t", 2), 2},
      {std::string("[s]\r\n\0k=1\r\n", 11), 11},
      {std::string("[s]\r\nk=1\0rest", 13), 8},
      {std::string(12, '\0'), 0},
  };
  for (const auto& c : cases) {
    SaveJournal journal;
    EXPECT_FALSE(FindSaveJournal(c.file, &journal));
    EXPECT_EQ(LengthWithoutTornJournal(c.file), c.length);
  }
}

// Hostile tails: random bytes that end as a journal does, with numbers
// that point anywhere. Nothing is read outside the file (the sanitizers
// watch natively) and nothing is taken for a journal.
TEST(SaveJournalTest, HostileTailsAreRefused) {
  std::mt19937 random(41);
  const Case c = Cases()[0];
  FileChange change;
  const std::string whole = WithJournal(c, &change);
  const size_t start = whole.find("VNTRJNL4");
  for (int round = 0; round < 20000; ++round) {
    std::string file = whole;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // Hex digits of the numbers, mostly, where a bound check matters.
      const size_t at = start + random() % (file.size() - start - 8);
      file[at] = "0123456789abcdef\xff"[random() % 17];
    }
    SaveJournal journal;
    if (FindSaveJournal(file, &journal)) {
      // Only an edit that changed nothing may pass.
      EXPECT_EQ(file, whole) << round;
      EXPECT_EQ(ContentUnder(file, journal.change), c.text);
    }
  }
}

}  // namespace
}  // namespace vantor
