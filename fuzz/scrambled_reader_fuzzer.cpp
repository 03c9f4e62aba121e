// The scrambled readers on any file bytes and any query: no fault, the
// caller's buffer (a heap block of exactly `size` bytes) is filled within its
// bounds and terminated, and what comes back is what the format gives: the
// stored text found under the encoded names, decoded, or the default with
// its length when nothing (or the sentinel) is stored.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz/ini_model.h"
#include "profile/scramble.h"
#include "tests/profile/support/given_dispatch.h"

namespace {

using namespace ini_model;

// The low seven bits of the first byte, modulo kModes, pick the mode, so kModes has to stay last
// as the count.
enum Mode : uint8_t { kValue, kKeyNames, kSectionNames, kNumber, kMarker, kNoFile, kModes };
constexpr uint32_t kMaxSize = 300;
// The model cuts stored text at this size before comparing it with the sentinel, whatever capacity
// the caller's buffer has.
constexpr uint32_t kNameBuffer = 256;
const std::string kSentinel = "NONE";

// Maps byte for byte, so the length never changes. The cast to uint8_t matters: where char is
// signed, a byte from 0x80 up would otherwise index before the table.
std::string Translate(const vantor::ScrambleTable& table, const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  const uint8_t selector = input.Byte();
  // The top bit picks the variant and leaves the mode alone: 0x83 gives kScrambleVariant0300 with
  // mode 3, kNumber.
  const vantor::ScrambleVariant& variant =
      (selector & 0x80) != 0 ? vantor::kScrambleVariant0300 : vantor::kScrambleVariant0200;
  const Mode mode = static_cast<Mode>((selector & 0x7F) % kModes);
  // Ranges from 1 to 300 and is never zero: a drawn 299 gives 300, while 300 wraps to 1, room for
  // the terminator alone.
  const uint32_t capacity = 1 + (input.Byte() | input.Byte() << 8) % kMaxSize;
  const std::string section = input.Text(64);
  const std::string key = input.Text(64);
  const std::string defaultValue = input.Text(16);
  const std::string text = input.Rest();

  ScratchFile& file = Scratch();
  if (mode == kNoFile) {
    file.Remove();
  } else {
    file.Write(text);
  }
  // With a NUL in the text the model's answer is not compared; only the bounds and the terminator
  // are still checked.
  const bool modelled = mode != kNoFile && text.find('\0') == std::string::npos;
  const std::vector<Line> lines = Parse(text);
  // The readers are given the plain names, but the file is searched for the encoded ones, so the
  // model needs both translated first.
  const std::string storedSection = Translate(variant.encodeTable, section);
  const std::string storedKey = Translate(variant.encodeTable, key);

  if (mode == kMarker) {
    const int marked = vantor::test::HasVersionMarker(variant, file.Path());
    const auto found =
        Find(lines, Translate(variant.encodeTable, "SSDATA"), Translate(variant.encodeTable, "VERSION"));
    const std::string stored = ReadOut(found, kSentinel, kNameBuffer).first;
    // Compared in encoded form; a missing entry yields the plain sentinel instead.
    if (modelled) FUZZ_REQUIRE(marked == (stored == Translate(variant.encodeTable, variant.marker) ? 1 : 0));
    return 0;
  }
  if (mode == kNumber) {
    const int32_t value =
        vantor::test::ScrambledReadInt(variant, section.c_str(), key.c_str(), -77, file.Path());
    const std::string stored = ReadOut(Find(lines, storedSection, storedKey), kSentinel, kNameBuffer).first;
    // Only the default is checked here: nothing stored, or a stored sentinel, must return -77.
    if (modelled && stored == kSentinel) FUZZ_REQUIRE(value == -77);
    return 0;
  }

  std::unique_ptr<char[]> out(new char[capacity]);
  // A nonzero fill, so that the terminator found below must have been written by the reader.
  memset(out.get(), 0x7F, capacity);
  const char* sectionArgument = mode == kSectionNames ? nullptr : section.c_str();
  const char* keyArgument = mode == kValue || mode == kNoFile ? key.c_str() : nullptr;
  const int32_t result = vantor::test::ScrambledReadString(
      variant, sectionArgument, keyArgument, defaultValue.c_str(), out.get(), capacity, file.Path());
  FUZZ_REQUIRE(result >= 0 && static_cast<uint32_t>(result) < capacity);
  FUZZ_REQUIRE(memchr(out.get(), '\0', capacity) != nullptr);

  // One place is kept for the terminator: capacity 4 cuts "abcdef" to "abc", with result 3.
  const std::string cutDefault = defaultValue.substr(0, capacity - 1);
  if (mode == kNoFile) {
    FUZZ_REQUIRE(std::string(out.get()) == cutDefault && result == static_cast<int32_t>(cutDefault.size()));
    return 0;
  }
  if (!modelled) return 0;
  if (mode == kValue) {
    const auto found = Find(lines, storedSection, storedKey);
    // The sentinel stored as a value counts as missing, however it is cut.
    if (!found || ReadOut(found, "", kNameBuffer).first == kSentinel) {
      // At capacity 3 a stored NONE would be cut to NO, yet it still counts as missing because the
      // comparison uses kNameBuffer.
      FUZZ_REQUIRE(std::string(out.get()) == cutDefault && result == static_cast<int32_t>(cutDefault.size()));
      return 0;
    }
    const std::pair<std::string, int32_t> stored = ReadOut(found, "", capacity);
    FUZZ_REQUIRE(std::string(out.get()) == Translate(variant.decodeTable, stored.first));
    FUZZ_REQUIRE(result == stored.second);
    return 0;
  }
  const std::pair<std::string, int32_t> list =
      List(mode == kSectionNames ? SectionNames(lines) : KeyNames(lines, storedSection), capacity);
  // Compared by length and not as a C string, so names after an embedded NUL are checked too.
  FUZZ_REQUIRE(memcmp(out.get(), Translate(variant.decodeTable, list.first).data(), list.first.size()) == 0);
  FUZZ_REQUIRE(result == list.second);
  return 0;
}
