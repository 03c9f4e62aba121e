// The write on any file and any change: no fault; a refused write leaves the
// file byte for byte (names whose lines would not read back, and files with
// a CR followed by text in a header or key line, are refused); an accepted one makes
// exactly the file the format gives (every line the change does not touch
// comes back, verbatim lines byte for byte); and the key then reads back as
// the format says it does, which is the value written unless its text is
// one the rules read otherwise.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz/ini_model.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/write/save_journal.h"

namespace {

using namespace ini_model;

enum Operation : uint8_t { kSet, kRemoveKey, kRemoveSection, kCreate, kOperations };
constexpr size_t kReadBack = 8192;

// Texts the engine refuses to store: they would not come back as one line
// (a Ctrl-Z ends the file there for text-mode readers).
bool Storable(const char* text) {
  return text == nullptr || (strlen(text) <= kMaxName && strpbrk(text, "\r\n\x1a") == nullptr);
}

// The lines a write would make must read back as what was written: the
// header of the section, and the key line of a value that is set.
bool ReadsBack(const std::string& section, const char* key, const char* value) {
  const Line header = Classify("[" + section + "]\n");
  if (header.kind != Kind::kHeader || !Match(header.name, section)) return false;
  if (key == nullptr || value == nullptr) return true;
  const Line line = Classify(std::string(key) + "=" + value + "\n");
  return line.kind == Kind::kKey && Match(line.key, key);
}

// A CR followed by more than blanks on a header, or on a key line after the
// first header: written back in the plain form, the line would lose what
// other programs read as a line of its own. A CR with only blanks after it
// is trimmed with them; verbatim lines keep theirs.
bool HoldsLoneCrInAPlainLine(const std::vector<Line>& lines) {
  bool inSection = false;
  for (const Line& line : lines) {
    inSection = inSection || line.kind == Kind::kHeader;
    if (line.kind == Kind::kOther || (line.kind == Kind::kKey && !inSection)) continue;
    std::string raw = line.raw;
    if (!raw.empty() && raw.back() == '\n') raw.pop_back();
    const size_t at = raw.find('\r');
    if (at != std::string::npos && raw.find_first_not_of(" \t\r", at) != std::string::npos) return true;
  }
  return false;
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
  const char* valueArgument =
      operation == kRemoveKey || operation == kRemoveSection ? nullptr : value.c_str();
  const int result = vantor::IniWriteString(section.c_str(), keyArgument, valueArgument, file.Path());
  FUZZ_REQUIRE(result == 0 || result == 1);

  // What the writer takes for a journal cut short is no text of the file.
  const std::string text = before.substr(0, vantor::LengthWithoutTornJournal(before));
  std::vector<Line> lines = operation == kCreate ? std::vector<Line>() : Parse(text);
  bool accepted =
      Storable(section.c_str()) && Storable(keyArgument) && Storable(valueArgument) &&
      ReadsBack(section, keyArgument, valueArgument) &&
      (operation == kCreate || (text.find('\0') == std::string::npos && !HoldsLoneCrInAPlainLine(lines))) &&
      Apply(lines, section, keyArgument, valueArgument);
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
