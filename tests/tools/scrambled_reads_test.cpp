// A file that vantor.exe scrambles reads through the library exactly as the
// plain file does: every value of every key of every section, cut or whole,
// every key list, and the section list (with the marker section added).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "exports/vantor.h"
#include "tools/scramble_file.h"

namespace vantor::tool {
namespace {

const char* const kFixtures[] = {"reader.ini", "numbers.ini", "lists.ini", "writer.ini"};
const ScrambleVariant* const kBothVariants[] = {&kScrambleVariant0200, &kScrambleVariant0300};
constexpr uint32_t kListSize = 8192;
constexpr uint32_t kValueSize = 4096;
constexpr uint32_t kCutSizes[] = {kValueSize, 6, 2, 1};  // whole values and cut ones
constexpr size_t kMaxPlainDigits = 9;                    // no overflow in either conversion

// What a read gives: its count and its text. For a list that is every name
// with its terminator and the final one; what lies beyond is not the result.
struct Read {
  int32_t count;
  std::string out;
  bool operator==(const Read& other) const { return count == other.count && out == other.out; }
};

void PrintTo(const Read& read, std::ostream* os) {
  *os << "count " << read.count << ", text \"";
  for (char c : read.out) *os << (c == '\0' ? std::string("\\0") : std::string(1, c));
  *os << "\"";
}

Read ReadString(const char* section, const char* key, uint32_t size, const std::string& path) {
  std::vector<char> out(size, '\x7F');
  const int32_t count =
      VantorGetPrivateProfileString(section, key, "(default)", out.data(), size, path.c_str());
  const bool isList = section == nullptr || key == nullptr;
  if (isList && count >= 0 && uint32_t(count) < size)
    return {count, std::string(out.data(), size_t(count) + 1)};
  return {count, std::string(out.data())};
}

std::vector<std::string> Names(const Read& list) {
  std::vector<std::string> names;
  for (size_t at = 0; at < size_t(list.count);) {
    names.emplace_back(list.out.c_str() + at);
    at += names.back().size() + 1;
  }
  return names;
}

// Values both readers convert alike: the scrambled reader knows no hexadecimal
// form and reads an empty value or the stored text "NONE" its own way.
bool ComparableAsNumber(const std::string& value) {
  size_t i = !value.empty() && value[0] == '-' ? 1 : 0;
  const size_t start = i;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
  const size_t digits = i - start;
  return digits > 0 && digits <= kMaxPlainDigits &&
         !(i < value.size() && (value[i] == 'x' || value[i] == 'X'));
}

std::string ScrambledCopy(const std::string& plainPath, const ScrambleVariant& variant,
                          const std::string& name) {
  ProfilePieces pieces;
  std::string error;
  EXPECT_TRUE(ReadProfilePieces(plainPath, pieces, error)) << error;
  const ScrambleOutcome outcome = ScrambleProfile(variant, pieces);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  const std::string path = testing::TempDir() + name;
  EXPECT_TRUE(WriteProfileText(path, outcome.text, error)) << error;
  return path;
}

TEST(ScrambledReads, AScrambledFileReadsAsThePlainOne) {
  for (const char* fixture : kFixtures) {
    const std::string plain = std::string(VANTOR_ENGINE_FIXTURES) + "/" + fixture;
    for (const ScrambleVariant* v : kBothVariants) {
      SCOPED_TRACE(std::string(fixture) + " " + v->marker);
      const std::string scrambled =
          ScrambledCopy(plain, *v, std::string("scrambled_") + v->marker + "_" + fixture);

      const Read plainSections = ReadString(nullptr, nullptr, kListSize, plain);
      const std::vector<std::string> sections = Names(plainSections);
      std::vector<std::string> withMarker = sections;
      withMarker.push_back("SSDATA");
      EXPECT_EQ(Names(ReadString(nullptr, nullptr, kListSize, scrambled)), withMarker);

      size_t values = 0;
      for (const std::string& section : sections) {
        const Read plainKeys = ReadString(section.c_str(), nullptr, kListSize, plain);
        EXPECT_EQ(ReadString(section.c_str(), nullptr, kListSize, scrambled), plainKeys)
            << "[" << section << "]";
        for (const std::string& key : Names(plainKeys)) {
          for (uint32_t size : kCutSizes) {
            EXPECT_EQ(ReadString(section.c_str(), key.c_str(), size, scrambled),
                      ReadString(section.c_str(), key.c_str(), size, plain))
                << "[" << section << "] " << key << " size " << size;
          }
          const std::string value = ReadString(section.c_str(), key.c_str(), kValueSize, plain).out.c_str();
          if (ComparableAsNumber(value)) {
            EXPECT_EQ(VantorGetPrivateProfileInt(section.c_str(), key.c_str(), -99, scrambled.c_str()),
                      VantorGetPrivateProfileInt(section.c_str(), key.c_str(), -99, plain.c_str()))
                << "[" << section << "] " << key;
          }
          ++values;
        }
      }
      EXPECT_GT(values, 0u);
      std::remove(scrambled.c_str());
    }
  }
}

}  // namespace
}  // namespace vantor::tool
