// The reads on any file bytes and any query: no fault, and the result and
// the caller's buffer are exactly what the format gives, within `size`, with
// the terminator inside it. The buffer is a heap block of exactly `size`
// bytes, so a write past it is a finding.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz/ini_model.h"
#include "profile/engine/ini_engine.h"

namespace {

using namespace ini_model;

enum Mode : uint8_t { kValue, kSectionNames, kKeyNames, kNumber, kNoFile, kModes };
constexpr uint32_t kMaxSize = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  const Mode mode = static_cast<Mode>(input.Byte() % kModes);
  const uint32_t capacity = 1 + (input.Byte() | input.Byte() << 8) % kMaxSize;
  const std::string section = input.Text(64);
  const std::string key = input.Text(64);
  const std::string defaultValue = input.Text(16);
  const std::string text = input.Rest();
  const bool hasNul = text.find('\0') != std::string::npos;

  ScratchFile& file = Scratch();
  if (mode == kNoFile) {
    file.Remove();
  } else {
    file.Write(text);
  }
  const std::vector<Line> lines = Parse(text);

  if (mode == kNumber) {
    // Only that it returns; the number rules have tests of their own.
    vantor::IniReadInt(section.c_str(), key.c_str(), -1, file.Path());
    return 0;
  }

  std::unique_ptr<char[]> out(new char[capacity]);
  memset(out.get(), 0x7F, capacity);
  const char* sectionArgument = mode == kSectionNames ? nullptr : section.c_str();
  const char* keyArgument = mode == kSectionNames || mode == kKeyNames ? nullptr : key.c_str();
  const int32_t result = vantor::IniReadString(sectionArgument, keyArgument, defaultValue.c_str(), out.get(),
                                               capacity, file.Path());

  FUZZ_REQUIRE(result >= 0 && static_cast<uint32_t>(result) < capacity);
  FUZZ_REQUIRE(memchr(out.get(), '\0', capacity) != nullptr);
  if (mode == kNoFile) {
    const std::string expected = defaultValue.substr(0, capacity - 1);
    FUZZ_REQUIRE(std::string(out.get()) == expected && result == static_cast<int32_t>(expected.size()));
    return 0;
  }
  if (hasNul) return 0;  // text past a NUL byte is no part of its line

  std::pair<std::string, int32_t> expected;
  if (mode == kValue) {
    expected = ReadOut(Find(lines, section, key), defaultValue, capacity);
    FUZZ_REQUIRE(std::string(out.get()) == expected.first);
  } else {
    expected = List(mode == kSectionNames ? SectionNames(lines) : KeyNames(lines, section), capacity);
    FUZZ_REQUIRE(expected.first.size() <= capacity);
    FUZZ_REQUIRE(memcmp(out.get(), expected.first.data(), expected.first.size()) == 0);
  }
  FUZZ_REQUIRE(result == expected.second);
  return 0;
}
