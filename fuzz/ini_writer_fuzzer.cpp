// The write on any file and any change: no fault; a refused write leaves the
// file byte for byte; an accepted one makes exactly the file the format
// gives (every line the change does not touch comes back, verbatim lines
// byte for byte); and the key then reads back as the format says it does,
// which is the value written unless its text is one the rules read
// otherwise.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz/ini_model.h"
#include "profile/engine/ini_engine.h"

namespace {

using namespace ini_model;

enum Operation : uint8_t { kSet, kRemoveKey, kRemoveSection, kCreate, kOperations };
constexpr size_t kReadBack = 8192;

// Texts the engine refuses to store: they would not come back as one line.
bool Storable(const char* text) {
  return text == nullptr || (strlen(text) <= kMaxName && strpbrk(text, "\r\n") == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  const Operation operation = static_cast<Operation>(input.Byte() % kOperations);
  const std::string section = input.Text(48);
  const std::string key = input.Text(48);
  const std::string value = input.Text(96);
  const std::string before = input.Rest();

  ScratchFile& file = Scratch();
  if (operation == kCreate) {
    file.Remove();
  } else {
    file.Write(before);
  }
  const char* keyArgument = operation == kRemoveSection ? nullptr : key.c_str();
  const char* valueArgument = operation == kRemoveKey || operation == kRemoveSection ? nullptr : value.c_str();
  const int result = vantor::IniWriteString(section.c_str(), keyArgument, valueArgument, file.Path());
  FUZZ_REQUIRE(result == 0 || result == 1);

  std::vector<Line> lines = operation == kCreate ? std::vector<Line>() : Parse(before);
  bool accepted = Storable(section.c_str()) && Storable(keyArgument) && Storable(valueArgument) &&
                  (operation == kCreate || before.find('\0') == std::string::npos) && Apply(lines, section, keyArgument, valueArgument);
  if (operation == kCreate) accepted = accepted && valueArgument != nullptr;

  if (!accepted) {
    FUZZ_REQUIRE(result == 0);
    if (operation == kCreate) {
      FILE* none = fopen(file.Path(), "rb");
      FUZZ_REQUIRE(none == nullptr);
    } else {
      FUZZ_REQUIRE(file.Read() == before);
    }
    return 0;
  }
  FUZZ_REQUIRE(result == 1);
  const std::string after = file.Read();
  FUZZ_REQUIRE(after == Render(lines));

  if (valueArgument == nullptr) return 0;
  char out[kReadBack];
  const int32_t read = vantor::IniReadString(section.c_str(), key.c_str(), "", out, sizeof out, file.Path());
  const std::pair<std::string, int32_t> expected = ReadOut(Find(Parse(after), section, key), "", sizeof out);
  FUZZ_REQUIRE(read == expected.second && std::string(out) == expected.first);
  // A plain key and value in a plain file come back as written.
  const bool plainText = before.find_first_of("[];=\"'\t\r") == std::string::npos;
  auto plainName = [](const std::string& text) {
    return !text.empty() && text.find_first_of("[];=\"' \t") == std::string::npos;
  };
  if (plainText && plainName(section) && plainName(key) && plainName(value)) {
    FUZZ_REQUIRE(read == static_cast<int32_t>(value.size()) && value == out);
  }
  return 0;
}
