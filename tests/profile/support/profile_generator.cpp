#include "tests/profile/support/profile_generator.h"

#include <stddef.h>

namespace vantor::test {
namespace {

constexpr size_t kPieceLength = 8191;  // the line reader's longest piece
constexpr char kEndOfText = 0x1A;

// Both ends are included. The standard leaves the distribution's algorithm to the library, so a
// seed repeats a profile only under the same standard library.
int Uniform(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

bool Chance(std::mt19937& random, int percent) { return Uniform(random, 1, 100) <= percent; }

template <typename T>
const T& PickFrom(std::mt19937& random, const std::vector<T>& items) {
  // The list must not be empty: a size of 0 would give the range 0 to -1, which the distribution
  // does not allow.
  return items[static_cast<size_t>(Uniform(random, 0, static_cast<int>(items.size()) - 1))];
}

// Each ASCII letter changes case with an even chance, so "Name" may become "nAMe". Other bytes,
// the upper half of the code page included, stay as they are, in line with readers that fold only
// a-z.
std::string ChangeCase(std::mt19937& random, std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z' && Chance(random, 50))
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z' && Chance(random, 50))
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Blanks(std::mt19937& random) {
  static const std::vector<std::string> kBlanks = {"", "", "", " ", "  ", "\t", " \t "};
  return PickFrom(random, kBlanks);
}

std::string Value(std::mt19937& random) {
  // The list mixes quote pairs, half pairs and number forms. In the line-by-line reader "0x1F"
  // gives 31, but "0X1F" gives 0, because only a lower-case x selects base 16; "12abc" gives 12,
  // and "99999999999" overflows 32 bits.
  static const std::vector<std::string> kValues = {"1",           "2",
                                                   "-7",          "0x1F",
                                                   "0X1F",        "12abc",
                                                   "NONE",        "",
                                                   "hello world", "\"hello world\"",
                                                   "'single'",    "\"unclosed",
                                                   "\"\"",        "''",
                                                   "\"",          "value ; with a note",
                                                   "a=b",         "x]y",
                                                   "4294967295",  "-2147483648",
                                                   "  spaced  ",  "\"mixed'",
                                                   "0x",          "+5",
                                                   "99999999999"};
  std::string value = PickFrom(random, kValues);
  if (Chance(random, 10)) value = std::string(static_cast<size_t>(Uniform(random, 1, 300)), 'v');
  if (Chance(random, 3)) value += "\xE9\xC4";  // upper half of the code page
  return value;
}

std::string LineEnd(std::mt19937& random) {
  const int roll = Uniform(random, 1, 100);
  if (roll <= 70) return "\r\n";
  if (roll <= 88) return "\n";
  if (roll <= 94) return "\r";  // a lone CR: the line goes on
  return "\r\r\n";
}

// A line of exactly `length` bytes before its end, around the cut, with a
// structure character after the cut now and then.
std::string LongLine(std::mt19937& random, const std::string& section, const std::string& key) {
  static const std::vector<int> kOffsets = {-2, -1, 0, 1, 2};
  // A negative offset wraps when cast to size_t and the addition wraps it back, so -2 gives 8189.
  // Lengths run from 8189 to 8193 here, or from 16380 to 16384 for the two-piece case below.
  size_t length = kPieceLength + static_cast<size_t>(PickFrom(random, kOffsets));
  if (Chance(random, 25)) length = kPieceLength * 2 + static_cast<size_t>(Uniform(random, -2, 2));
  std::string line = key + "=";
  while (line.size() < length) line += static_cast<char>('a' + Uniform(random, 0, 25));
  line.resize(length);
  if (Chance(random, 40)) {
    // What follows the cut is a piece of its own, classified anew.
    const std::string tail = Chance(random, 50) ? "[" + section + "]" : key + "=tail";
    // The tail starts at byte 8188 to 8191, and byte 8191 is the first one past the longest piece,
    // so the tail either straddles the cut or begins right after it. A tail that would overrun the
    // line is appended instead, which makes the line longer than `length`.
    const size_t at = kPieceLength - static_cast<size_t>(Uniform(random, 0, 3));
    if (at + tail.size() <= line.size())
      line.replace(at, tail.size(), tail);
    else
      line += tail;
  }
  return line;
}

struct Writer {
  std::mt19937& random;
  const GeneratorSettings& settings;
  std::string bytes;
  // Points into settings.encoders and is set by Section alone. It is still null for a key line
  // written before the first section.
  const TextEncoder* encoder = nullptr;  // the current section's, or none

  std::string Stored(const std::string& plain) const {
    return encoder != nullptr ? (*encoder)(plain) : plain;
  }

  void Line(const std::string& text) { bytes += text + LineEnd(random); }

  // The name is encoded but the brackets are not, so the line keeps its structure. After a form
  // that is not a header, the key lines that follow still belong to the header before it.
  void Header(const std::string& name) {
    const int form = Uniform(random, 1, 100);
    const std::string stored = Stored(name);
    if (form <= 70)
      Line("[" + stored + "]");
    else if (form <= 80)
      Line(Blanks(random) + "[" + Blanks(random) + stored + Blanks(random) + "]" + Blanks(random) + "; note");
    else if (form <= 85)
      Line("x[" + stored + "]y");
    else if (form <= 88)
      Line("[]");
    else if (form <= 91)
      Line("[" + stored + ";]");  // a comment
    else if (form <= 94)
      Line("; [" + stored + "]");
    else if (form <= 97)
      Line("[" + stored);  // no closing bracket
    else
      Line("]" + stored + "[");
  }

  // The rarer forms test which character wins. "Name=[Ports]" counts as a header, because brackets
  // are looked for before the equals sign; "Name;x=1" is no key line, because the semicolon comes
  // first; and a NUL byte hides the "=hidden" after it.
  void KeyLine(const std::string& key) {
    const int form = Uniform(random, 1, 100);
    const std::string storedKey = Stored(key);
    const std::string value = Stored(Value(random));
    if (form <= 70)
      Line(storedKey + "=" + value);
    else if (form <= 82)
      Line(Blanks(random) + storedKey + Blanks(random) + "=" + Blanks(random) + value + Blanks(random));
    else if (form <= 85)
      Line("; " + storedKey + "=" + value);
    else if (form <= 88)
      Line(storedKey + ";x=" + value);
    else if (form <= 90)
      Line("=" + value);
    else if (form <= 93)
      Line(storedKey + "=[" + Stored(PickFrom(random, GeneratedSectionNames())) + "]");
    else if (form <= 96)
      Line(storedKey);  // no equals sign
    else
      Line(storedKey + "=" + value + std::string(1, '\0') + "=hidden");
  }

  void Other() {
    static const std::vector<std::string> kOthers = {"", "; comment", "just text", "   ", "\t", "#hash"};
    Line(PickFrom(random, kOthers));
  }

  void Marker(size_t format) {
    const TextEncoder& encode = settings.encoders[format];
    // Mostly the format's own value, otherwise the next format's, wrapping round: with two values,
    // format 1 takes value 0. The marker then has the right names but the wrong version.
    // markerValues needs an entry for each encoder.
    std::string value =
        settings.markerValues[Chance(random, 85) ? format : (format + 1) % settings.markerValues.size()];
    if (Chance(random, 5)) value = ChangeCase(random, value);
    Line("[" + encode("SSDATA") + "]");
    if (Chance(random, 20)) Other();
    Line(encode("VERSION") + "=" + encode(value));
  }

  void Section() {
    // Cleared first, or a section meant to be plain would keep the encoder of the one before.
    encoder = nullptr;
    if (!settings.encoders.empty() && Chance(random, 60)) encoder = &PickFrom(random, settings.encoders);
    // The case is changed before Header encodes the name, so it is the plain letters that vary.
    Header(ChangeCase(random, PickFrom(random, GeneratedSectionNames())));
    const int lines = Uniform(random, 0, 6);
    for (int i = 0; i < lines; ++i) {
      const int kind = Uniform(random, 1, 100);
      if (kind <= 75)
        KeyLine(Chance(random, 20) ? ChangeCase(random, PickFrom(random, GeneratedKeyNames()))
                                   : PickFrom(random, GeneratedKeyNames()));
      else
        Other();
    }
  }

  void Oddity() {
    const int kind = Uniform(random, 1, 100);
    if (kind <= 40 && settings.longLines) {
      bytes +=
          LongLine(random, PickFrom(random, GeneratedSectionNames()), PickFrom(random, GeneratedKeyNames()));
      bytes += Chance(random, 50) ? "\r\n" : "\n";
    } else if (kind <= 60) {
      bytes += std::string(1, kEndOfText);  // the text ends here in text mode
    } else if (kind <= 80) {
      // Never first: a file that starts with a NUL carries the mark of a save
      // under way, which reads take from its journal or not at all.
      if (bytes.empty()) bytes += "\r\n";
      bytes += std::string(1, '\0') + "[" + PickFrom(random, GeneratedSectionNames()) + "]\r\n";
    } else {
      bytes += "\r";
    }
  }
};

}  // namespace

const std::vector<std::string>& GeneratedSectionNames() {
  // "Pointer" has the length and the last letter of "Printer".
  static const std::vector<std::string> kNames = {"Printer", "Ports", "SSDATA", "A",         "bb",
                                                  "Port03",  "",      "Sp ace", "\xC9t\xE9", "Pointer"};
  return kNames;
}

const std::vector<std::string>& GeneratedKeyNames() {
  // "Name10" begins with "Name", which catches a comparison that stops at the shorter name. The
  // empty key matches lines that start with the equals sign.
  static const std::vector<std::string> kNames = {"Name",  "Count",  "VERSION", "x",
                                                  "Speed", "Name10", "",        "k\xE9y"};
  return kNames;
}

std::string GenerateProfile(std::mt19937& random, const GeneratorSettings& settings) {
  Writer writer{random, settings, {}};
  if (Chance(random, 30)) writer.Other();
  if (Chance(random, 20)) writer.KeyLine(PickFrom(random, GeneratedKeyNames()));  // before any header
  // maxLines is a guide and not a limit: 40 allows up to 10 items, and one section alone may write
  // a header and six lines.
  const int items = Uniform(random, 0, settings.maxLines / 4);
  for (int i = 0; i < items; ++i) {
    const int kind = Uniform(random, 1, 100);
    // Without encoders the marker's share goes to Oddity, which then takes rolls 81 to 97.
    if (kind <= 80)
      writer.Section();
    else if (kind <= 90 && !settings.encoders.empty())
      writer.Marker(static_cast<size_t>(Uniform(random, 0, static_cast<int>(settings.encoders.size()) - 1)));
    else if (kind <= 97)
      writer.Oddity();
    else
      writer.Other();
  }
  // Leave the last line without its end now and then.
  if (Chance(random, 20) && !writer.bytes.empty() && writer.bytes.back() == '\n') {
    // Only the line feed goes at first; a carriage return before it is then dropped half the time,
    // so a text may end in a lone CR.
    writer.bytes.pop_back();
    if (!writer.bytes.empty() && writer.bytes.back() == '\r' && Chance(random, 50)) writer.bytes.pop_back();
  }
  return writer.bytes;
}

std::string PickName(std::mt19937& random, const std::vector<std::string>& names) {
  // One roll decides everything, so the cases exclude each other: 1 to 5 give a name found in
  // neither list, 6 to 25 change the case, 91 to 100 add blanks, and the rest leave the name as
  // listed.
  const int roll = Uniform(random, 1, 100);
  if (roll <= 5) return "Missing";
  std::string name = PickFrom(random, names);
  if (roll <= 25) name = ChangeCase(random, name);
  if (roll > 90) name = Blanks(random) + name + Blanks(random);
  return name;
}

uint32_t PickSize(std::mt19937& random) {
  // Size 1 has room for the terminator alone, and 9000 is larger than the longest piece of a line.
  // Zero is not drawn.
  static const std::vector<uint32_t> kSizes = {1, 2, 3, 4, 5, 6, 7, 8, 12, 64, 256, 4096, 9000};
  return PickFrom(random, kSizes);
}

ProfileRead PickRead(std::mt19937& random, const std::vector<std::string>& defaults) {
  ProfileRead read;
  // About one read in twelve has no section and one in ten no key. Both strings are filled in
  // regardless, so the flags alone tell that a name is absent. `defaults` must not be empty, as
  // its size is used as a divisor.
  read.hasSection = random() % 12 != 0;
  read.hasKey = random() % 10 != 0;
  read.section = PickName(random, GeneratedSectionNames());
  read.key = PickName(random, GeneratedKeyNames());
  read.defaultValue = defaults[random() % defaults.size()];
  read.size = PickSize(random);
  return read;
}

}  // namespace vantor::test
