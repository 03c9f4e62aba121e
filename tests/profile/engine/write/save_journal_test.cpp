// The journal a save appends to the file: it gives back exactly the change
// it was made for, it lies where writing that change leaves it whole and
// no line, it is never mistaken for text when cut short, and no other bytes
// pass for one, whatever their numbers say.
#include "profile/engine/write/save_journal.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

namespace vantor {
namespace {

const char kMagic[] = "VNTRJNL4";

struct Save {
  const char* what;
  std::string old;
  std::string text;
};

// Old and new contents whose changes hold every byte the journal escapes.
std::vector<Save> Saves() {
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

std::string WithJournal(const Save& c, FileChange* change) {
  *change = ChangeBetween(c.old, c.text);
  return c.old + JournalRegion(c.old.size(), *change);
}

// What a file of `old` holds once a save to `text` appended its journal.
std::string Journaled(const std::string& old, const std::string& text) {
  return old + JournalRegion(old.size(), ChangeBetween(old, text));
}

TEST(SaveJournalTest, JournalGivesBackItsSaveWithTheRangeWrittenOrNot) {
  struct Case {
    const char* name;
    std::string old, text;
  };
  const Case cases[] = {
      {"a value changed", "[a]\nk=1\nm=2\n", "[a]\nk=9\nm=2\n"},
      {"longer", "[a]\nk=1\n", "[a]\nk=1\nlonger=yes\n"},
      {"shorter", "[a]\nk=1\nlonger=yes\n", "[a]\nk=1\n"},
      {"from empty", "", "[a]\nk=1\n"},
      {"to empty", "[a]\nk=1\n", ""},
      {"bytes to escape", "[a]\r\nk=1\r\n", std::string("[a]\r\nk=\0n\0\0r\r\r\n\n", 16)},
      {"text that ends like a journal", "x=VNTRJNL4", "x=VNTRJNL4\ny=VNTRJNL4"},
      {"bytes stored flipped that then need an escape", "x", std::string("a\x80\x8a\x8d\x80\xff\0", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Journaled(c.old, c.text);
    const std::string region = file.substr(c.old.size());
    EXPECT_EQ(region[0], '\0') << "no NUL ends the line the journal starts in";
    EXPECT_EQ(region.find_first_of("\r\n"), std::string::npos) << "the journal holds a line end";
    SaveJournal journal;
    ASSERT_TRUE(FindSaveJournal(file, &journal));
    EXPECT_EQ(ContentUnder(file, journal.change), c.text);
    // A NUL the range does not reach lies between the new text and the
    // journal, so that no part of the journal joins the text's last line.
    EXPECT_GT(journal.start, c.text.size());

    // The range written, as a save or a completion writes it.
    std::string written = file;
    written.replace(journal.change.offset, journal.change.bytes.size(), journal.change.bytes);
    SaveJournal again;
    ASSERT_TRUE(FindSaveJournal(written, &again)) << "writing the range broke the journal";
    EXPECT_EQ(ContentUnder(written, again.change), c.text);
  }
}

// A journal laid out as a save lays one, from fields as given, with the
// checksum that fits them: `escaped` is the range as stored (each byte
// with its high bit flipped; a NUL and a letter for the three that would
// then be a NUL, an LF or a CR).
struct Forged {
  const char* name;
  uint64_t offset, count, length;
  std::string escaped;
  int64_t startShift;  // added to where the journal really starts
};

std::string Hex(uint64_t value) {
  char digits[17];
  snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

std::string ForgedFile(const std::string& text, const Forged& forged) {
  std::string file = text + std::string(1, '\0');
  const size_t start = file.size();
  file += kMagic + Hex(forged.offset) + Hex(forged.count) + Hex(forged.length) + forged.escaped;
  file += Hex(start + forged.startShift);
  file += Hex(JournalHash(kJournalHashStart, file.data() + start, file.size() - start)) + kMagic;
  return file;
}

TEST(SaveJournalTest, JournalWhoseNumbersDoNotHoldIsNone) {
  const std::string text = "[a]\nk=1\n";  // 8 bytes: a journal starts at 9
  const uint64_t huge = ~uint64_t{0};
  const Forged cases[] = {
      {"the range past the new length", 6, 3, 8, "abc", 0},
      {"the offset past the new length", 9, 0, 8, "", 0},
      {"the new length past the journal", 0, 0, 10, "", 0},
      {"a count the bytes do not make", 0, 3, 8, "ab", 0},
      {"a count larger than any file", 0, huge, 8, "ab", 0},
      {"an offset that wraps", huge, 2, 8, "ab", 0},
      {"an escape cut off", 0, 1, 8, std::string(1, '\0'), 0},
      {"an escape of no byte", 0, 1, 8, std::string("\0x", 2), 0},
      {"a start one short", 0, 1, 8, "a", -1},
      {"a start one past", 0, 1, 8, "a", 1},
      {"a start far past the end", 0, 1, 8, "a", 1 << 20},
      {"a start before the file", 0, 1, 8, "a", -10},
  };
  // The same with numbers that hold: the layout is the one the parser reads.
  SaveJournal journal;
  ASSERT_TRUE(FindSaveJournal(ForgedFile(text, {"whole", 4, 2, 8, std::string("\xf8\x8a", 2), 0}), &journal));
  EXPECT_EQ(ContentUnder(ForgedFile(text, {"whole", 4, 2, 8, std::string("\xf8\x8a", 2), 0}), journal.change),
            "[a]\nx\n1\n");
  for (const Forged& c : cases) {
    EXPECT_FALSE(FindSaveJournal(ForgedFile(text, c), &journal)) << c.name;
  }
}

// Whatever byte of a journal is lost (a page a power loss did not keep reads
// as NULs) or changed, the journal is none.
TEST(SaveJournalTest, JournalWithAnyByteChangedIsNone) {
  const std::string old = "[a]\nk=1\nlong=some text\n";
  const std::string file = Journaled(old, "[a]\nk=one that is longer\nlong=some text\n");
  SaveJournal journal;
  ASSERT_TRUE(FindSaveJournal(file, &journal));
  for (size_t i = static_cast<size_t>(journal.start); i < file.size(); ++i) {
    for (const char lost : {'\0', static_cast<char>(file[i] ^ 1)}) {
      if (file[i] == lost) continue;
      std::string damaged = file;
      damaged[i] = lost;
      EXPECT_FALSE(FindSaveJournal(damaged, &journal)) << "byte " << i;
    }
  }
  for (size_t cut = old.size(); cut < file.size(); ++cut)
    EXPECT_FALSE(FindSaveJournal(file.substr(0, cut), &journal)) << "cut at " << cut;
}

// What a writer takes for the text of a file ending in no whole journal.
TEST(SaveJournalTest, TextStopsAtAJournalCutShort) {
  struct Case {
    const char* name;
    std::string file;
    size_t length;
  };
  const std::string torn = Journaled("[a]\nk=1\n", "[a]\nk=2\n").substr(0, 30);
  const Case cases[] = {
      {"no journal", "[a]\nk=1\n", 8},
      {"a journal cut short", torn, 8},
      {"one cut short after a last line with no line end", "[a]\nk=1" + torn.substr(8), 7},
      {"one cut short in an empty file", Journaled("", "[a]\n").substr(0, 12), 0},
      {"a NUL in the last line", std::string("[a]\nk=1\0rest", 12), 7},
      {"a NUL in an earlier line", std::string("[a]\0x\nk=1\n", 10), 10},
      {"the mark of a former save", std::string("\0tag4567", 8), 8},
      {"a file shorter than a mark", std::string("\0\0\0", 3), 3},
      {"text that ends like a journal", "[s]\r\nk=VNTRJNL4", 15},
      {"a mark's length of NULs and more: a journal cut short in an empty file", std::string(12, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LengthWithoutTornJournal(c.file), c.length) << c.name;
}

// A journal cut short while it was appended, as a kill (the bytes up to a
// point) or a power loss (any part, the rest zeros) leaves it, is no whole
// journal, and the writer takes the file for its old text.
TEST(SaveJournalTest, JournalCutShortIsNoneAndLeavesTheOldText) {
  for (const Save& c : Saves()) {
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

// Hostile tails: random bytes that end as a journal does, with numbers
// that point anywhere. Nothing is read outside the file (the sanitizers
// watch natively) and nothing is taken for a journal.
TEST(SaveJournalTest, HostileTailsAreRefused) {
  std::mt19937 random(41);
  const Save c = Saves()[0];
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
