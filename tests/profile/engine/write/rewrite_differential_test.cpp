// The streaming rewrite against the writer it replaced (kept as the
// reference, tests/profile/support/reference_writer.h): every write, on
// generated files and on files made for the cases that matter, must give
// the same result and leave the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/write/save_journal.h"
#include "tests/profile/engine/engine_test_support.h"
#include "tests/profile/support/profile_generator.h"
#include "tests/profile/support/reference_writer.h"

namespace vantor {
namespace {

using support::TempDirectory;
using test::ReadBytes;
using test::WriteBytes;

constexpr int kFiles = 300;
constexpr int kWritesPerFile = 6;

struct Write {
  bool hasKey = true;
  bool hasValue = true;
  std::string section, key, value;
  const char* Key() const { return hasKey ? key.c_str() : nullptr; }
  const char* Value() const { return hasValue ? value.c_str() : nullptr; }
};

std::string Describe(const Write& write) {
  return "[" + write.section + "] " + (write.hasKey ? write.key : "(null)") + " = " +
         (write.hasValue ? write.value : "(null)");
}

// Makes one write on two copies of `before` (or on no file), through the
// reference and the engine: the same result, the same bytes afterwards. The
// engine takes a NUL in the last line for the start of a journal that a
// save cut short while appending it, which is no text (no reader sees it):
// the reference is given the file without it, and a refused write leaves
// each copy as it was.
void ExpectSameWrite(const TempDirectory& dir, const std::string* before, const Write& write,
                     const std::string& what) {
  const std::string given = dir.Path("given.ini");
  const std::string streamed = dir.Path("streamed.ini");
  std::filesystem::remove(given);
  std::filesystem::remove(streamed);
  std::string text;
  if (before != nullptr) {
    text = before->substr(0, LengthWithoutTornJournal(*before));
    WriteBytes(given, text);
    WriteBytes(streamed, *before);
  }
  const int expected =
      reference::ReferenceWriteString(write.section.c_str(), write.Key(), write.Value(), given.c_str());
  const int actual = IniWriteString(write.section.c_str(), write.Key(), write.Value(), streamed.c_str());
  ASSERT_EQ(actual, expected) << what << ": " << Describe(write);
  ASSERT_EQ(std::filesystem::exists(streamed), std::filesystem::exists(given))
      << what << ": " << Describe(write);
  if (!std::filesystem::exists(given)) return;
  if (actual == 0 && before != nullptr) {
    ASSERT_EQ(ReadBytes(streamed), *before) << what << ": " << Describe(write);
    ASSERT_EQ(ReadBytes(given), text) << what << ": " << Describe(write);
  } else {
    ASSERT_EQ(ReadBytes(streamed), ReadBytes(given)) << what << ": " << Describe(write);
  }
}

const std::vector<std::string>& Values() {
  static const std::vector<std::string> values = {
      "",           "v",   "new value", " padded ",  "a;b",
      "\"quoted\"", "x=y", "[bracket]", "tab\there", std::string(kMaxNameLength, 'w')};
  return values;
}

Write PickWrite(std::mt19937& random) {
  Write write;
  write.section = test::PickName(random, test::GeneratedSectionNames());
  write.key = test::PickName(random, test::GeneratedKeyNames());
  write.value = Values()[random() % Values().size()];
  switch (random() % 6) {
    case 0:
      write.hasKey = false;
      write.hasValue = false;
      break;
    case 1:
      write.hasValue = false;
      break;
    default:
      break;
  }
  return write;
}

TEST(RewriteDifferentialTest, GeneratedFilesComeOutTheSame) {
  std::mt19937 random(20261231);
  test::GeneratorSettings settings;
  TempDirectory dir;
  for (int file = 0; file < kFiles; ++file) {
    std::string before = test::GenerateProfile(random, settings);
    for (int i = 0; i < kWritesPerFile; ++i) {
      const Write write = PickWrite(random);
      ASSERT_NO_FATAL_FAILURE(ExpectSameWrite(dir, &before, write, "file " + std::to_string(file)));
      // The next write goes to what this one left, so that changes pile up.
      const std::string after = dir.Path("given.ini");
      if (std::filesystem::exists(after)) before = ReadBytes(after);
    }
  }
}

// Files made for the cases where a rewrite could differ: line ends of every
// kind, the last line without one, lone CRs, Ctrl-Z, NUL bytes, lines
// around the read piece's length, duplicates, blanks around the names.
TEST(RewriteDifferentialTest, TargetedFilesComeOutTheSame) {
  const std::string piece(kMaxPieceLength, 'p');
  const std::vector<std::string> files = {
      "",
      "[s]",
      "[s]\r\nk=1",
      "[s]\r\nk=1\r\n;last",
      ";only a comment",
      "loose=1\r\n; c\r\n\r\n[s]\r\nk=1\r\n",
      "[s]\nk=1\n[t]\nm=2\n",
      "[s]\r\nk=1\n[t]\r\nm=2\r\n",
      "  [ s ]  ; note\r\n  k  =  1 ; v  \r\n\r\n;c\r\n[t]\r\n",
      "[s]\r\nk=1\r\nk=2\r\n[S]\r\nk=3\r\n[s]\r\nk=4\r\n",
      "[s]\r\n=empty key\r\nk=\r\n k \r\n",
      "[s]\r\r\nk=1\r\r\n[t]\r\nm=2\r\r\n",
      "[s]\r\nk=1\r",
      "[s]\r\nk=1 \r \r\n[t]\r\n",
      "[s]\r\nk=1\r2\r\n",
      "[s]\rk=1\r\n",
      "[s]\r\n;a\rb\r\nk=1\r\n",
      "x\ry\r\n[s]\r\nk=1\r\n",
      "[s]\r\nk=1\r\n\x1a",
      "[s]\r\nk=1\x1a",
      "[s]\r\nk=1\r\n\x1a[t]\r\n",
      std::string("[s]\r\nk=1\r\n;a\0b\r\n", 17),
      "[s]\r\n" + piece + "\r\nk=1\r\n",
      "[s]\r\n" + piece.substr(1) + "\r\nk=1\r\n",
      "[s]\r\n" + piece.substr(2) + "\r\nk=1\r\n",
      "[s]\r\nk=" + piece + "\r\nm=1\r\n",
      "[s]\r\nk=" + piece.substr(3) + "\r\nm=1\r\n",
      "[s]\r\nk=" + piece.substr(2) + "\r\nm=1\r\n",
      "[s]" + piece + "\r\nk=1\r\n",
      "[s]\r\nk=" + piece + piece + "\r\n[t]\r\n",
      "[s]\r\nk=" + piece,
      "[s]\r\n;" + piece + "\rk=1\r\n",
      "[s]\r\nk=1\r\n[t]\r\n;" + piece,
  };
  const std::vector<Write> writes = {
      {true, true, "s", "k", "2"},        {true, true, "S ", "K", "2"},   {true, true, "s", "n", "3"},
      {true, true, "t", "n", "3"},        {true, true, "u", "n", "3"},    {true, true, " new ", "n", "3"},
      {true, false, "s", "k", ""},        {true, false, "s", "gone", ""}, {false, false, "s", "", ""},
      {false, false, "t", "", ""},        {false, false, "gone", "", ""}, {true, true, "s", "m", "4"},
      {true, true, "s", "", "empty key"}, {true, true, "s", "k", ""},
  };
  TempDirectory dir;
  for (size_t f = 0; f < files.size(); ++f) {
    for (const Write& write : writes) {
      ASSERT_NO_FATAL_FAILURE(ExpectSameWrite(dir, &files[f], write, "file " + std::to_string(f)));
    }
  }
  for (const Write& write : writes) {
    ASSERT_NO_FATAL_FAILURE(ExpectSameWrite(dir, nullptr, write, "no file"));
  }
}

// Larger files mostly in the plain form, with the platform's line ends,
// where the rewrite passes over many lines at once: every kind of write to the first, a middle, a repeated
// and the last section, with lines that are not plain here and there.
TEST(RewriteDifferentialTest, MostlyPlainFilesComeOutTheSame) {
  std::mt19937 random(31122026);
  const std::vector<std::string> odd = {
      "k = spaced\n", ";comment [x]\n", "\n",   "lone feed=1\n", "x=1\r2\n", " [ Spaced ] \n", "[S5]\n",
      "plain text\n", "=empty key\n",   "k=\n", "[]\n",          "a=b=c\n",  "k=v;c\n"};
  TempDirectory dir;
  for (int file = 0; file < 60; ++file) {
    std::string before;
    if (random() % 3 == 0) before += "; loose\r\nloose=1\n";
    const int sections = 3 + static_cast<int>(random() % 12);
    for (int section = 0; section < sections; ++section) {
      before += "[S" + std::to_string(section % 7) + "]\n";
      for (int key = static_cast<int>(random() % 9); key > 0; --key) {
        if (random() % 8 == 0) {
          before += odd[random() % odd.size()];
        } else {
          before += "Key" + std::to_string(random() % 5) + "=value " + std::to_string(random() % 1000) + "\n";
        }
      }
    }
    if (random() % 4 == 0) before += "last=line";
    before = test::OnDisk(before);  // the line end a written line has
    for (int i = 0; i < 12; ++i) {
      Write write;
      write.section = "s" + std::to_string(random() % 8);
      write.key = "KEY" + std::to_string(random() % 6);
      write.value = random() % 2 ? "new" : "";
      const int kind = static_cast<int>(random() % 4);
      write.hasKey = kind != 0;
      write.hasValue = kind > 1;
      ASSERT_NO_FATAL_FAILURE(ExpectSameWrite(dir, &before, write, "file " + std::to_string(file)));
    }
  }
}

}  // namespace
}  // namespace vantor
