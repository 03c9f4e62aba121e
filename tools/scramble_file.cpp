#include "tools/scramble_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "profile/engine/format/ini_line.h"
#include "support/line_reader.h"
#include "profile/scrambled_reader.h"

namespace vantor::tool {

namespace {

constexpr char kMarkerSection[] = "SSDATA";
constexpr char kMarkerKey[] = "VERSION";
// What the scrambled readers take for a missing value (passed plain).
constexpr char kNotFound[] = "NONE";
constexpr size_t kMaxScrambledNameLength = kScrambleNameCapacity - 1;

// In the order the library tests them.
const ScrambleVariant* const kVariants[] = {&kScrambleVariant0300, &kScrambleVariant0200};

struct FileCloser {
  // The result of fclose is dropped here, which suits reading; WriteProfileText closes its file
  // itself to see it.
  void operator()(FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string Translate(const ScrambleTable& table, std::string_view text, bool encode) {
  std::string out(text.size(), '\0');
  // A view need not end with a NUL, so the text is copied before c_str() is passed on. The result
  // always has the length of the input, which TranslateParts depends on.
  const std::string source(text);
  const int32_t n = static_cast<int32_t>(text.size());
  if (encode) {
    EncodeText(table, out.data(), source.c_str(), n);
  } else {
    DecodeText(table, out.data(), source.c_str(), n);
  }
  return out;
}

std::string Encode(const ScrambleVariant& v, std::string_view text) {
  return Translate(v.encodeTable, text, true);
}
std::string Decode(const ScrambleVariant& v, std::string_view text) {
  return Translate(v.decodeTable, text, false);
}

// `piece` with the parts that `info` found in it translated in place; the
// views of a LineInfo point into the piece itself.
std::string TranslateParts(const ScrambleVariant& v, const std::string& piece, const LineInfo& info,
                           bool encode) {
  // `info` must come from this very `piece`, as offsets are taken from its address. In "ab=cd" the
  // key is replaced at 0 and the value at 3; since lengths do not change, the second offset still
  // fits after the first replacement.
  std::string out = piece;
  auto apply = [&](std::string_view part) {
    if (part.empty()) return;
    const size_t offset = static_cast<size_t>(part.data() - piece.data());
    const std::string translated = encode ? Encode(v, part) : Decode(v, part);
    out.replace(offset, part.size(), translated);
  };
  if (info.kind == LineKind::kHeader) apply(info.name);
  if (info.kind == LineKind::kKey) {
    apply(info.key);
    apply(info.value);
  }
  return out;
}

// The value as the engine reads it: one pair of quotes or apostrophes removed.
std::string_view Unquoted(std::string_view value) {
  // The size test keeps a lone quote from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool CarriesMarker(const ScrambleVariant& v, const ProfilePieces& pieces) {
  // The marker names are encoded and compared with the stored text, so nothing in the file has to
  // be decoded.
  const std::string section = Encode(v, kMarkerSection);
  const std::string key = Encode(v, kMarkerKey);
  bool inside = false;
  std::string found;
  bool any = false;
  // Every section of the name is searched and the last match wins, as in a read.
  for (const std::string& piece : pieces) {
    const LineInfo info = ClassifyLine(piece);
    if (info.kind == LineKind::kHeader) {
      // Set anew at each header, so the next section with another name ends the search until the
      // marker name comes again.
      inside = NamesMatch(info.name, section);
    } else if (inside && info.kind == LineKind::kKey && NamesMatch(info.key, key)) {
      found = std::string(Unquoted(info.value));
      any = true;
    }
  }
  return any && found == Encode(v, v.marker);
}

}  // namespace

const ScrambleVariant* FindScrambleVariant(const std::string& marker) {
  // The text must match exactly: 0x200 is not taken for 0x0200.
  for (const ScrambleVariant* v : kVariants) {
    if (marker == v->marker) return v;
  }
  return nullptr;
}

const ScrambleVariant* DetectScrambleVariant(const ProfilePieces& pieces) {
  for (const ScrambleVariant* v : kVariants) {
    if (CarriesMarker(*v, pieces)) return v;
  }
  return nullptr;
}

namespace {

// Why a line would read otherwise once scrambled; empty when it would not.
std::string Unfaithful(const ScrambleVariant& variant, const LineInfo& info) {
  // Such a section would merge with the marker section, and unscrambling would drop its VERSION
  // key as if it were the marker.
  if (info.kind == LineKind::kHeader && NamesMatch(info.name, kMarkerSection)) {
    return std::string("the file has a section [") + kMarkerSection + "], the name of the marker section";
  }
  const std::string_view name = info.kind == LineKind::kHeader ? info.name : info.key;
  if (info.kind != LineKind::kOther && name.size() > kMaxScrambledNameLength) {
    return "a name of " + std::to_string(name.size()) +
           " characters; the scrambled readers find none longer than " +
           std::to_string(kMaxScrambledNameLength);
  }
  // Tested on the encoded text, as the clash is with what is stored: a plain NONE passes unless it
  // encodes to itself.
  if (info.kind == LineKind::kKey && Unquoted(Encode(variant, info.value)) == kNotFound) {
    return "the value of " + std::string(info.key) + " is stored as \"" + kNotFound +
           "\" in this variant, which its readers take for a missing value";
  }
  return {};
}

}  // namespace

// After a refusal the text may already hold the lines before the refused one, so callers must
// check `ok` first.
ScrambleOutcome ScrambleProfile(const ScrambleVariant& variant, const ProfilePieces& pieces) {
  ScrambleOutcome outcome;
  if (const ScrambleVariant* already = DetectScrambleVariant(pieces)) {
    outcome.error = std::string("the file is scrambled already (variant ") + already->marker + ")";
    return outcome;
  }
  size_t line = 1;
  for (const std::string& piece : pieces) {
    const LineInfo info = ClassifyLine(piece);
    const std::string why = Unfaithful(variant, info);
    if (!why.empty()) {
      outcome.error = "line " + std::to_string(line) + ": " + why;
      return outcome;
    }
    outcome.text += TranslateParts(variant, piece, info, true);
    if (!piece.empty() && piece.back() == '\n') ++line;
  }
  // At the end, so that no key line before the first header joins it.
  if (!outcome.text.empty() && outcome.text.back() != '\n') outcome.text += '\n';
  outcome.text += "[" + Encode(variant, kMarkerSection) + "]\n";
  outcome.text += Encode(variant, kMarkerKey) + "=" + Encode(variant, variant.marker) + "\n";
  outcome.ok = true;
  return outcome;
}

ScrambleOutcome UnscrambleProfile(const ProfilePieces& pieces, const ScrambleVariant** variantOut) {
  ScrambleOutcome outcome;
  const ScrambleVariant* variant = DetectScrambleVariant(pieces);
  // Set on failure too, to null.
  if (variantOut != nullptr) *variantOut = variant;
  if (variant == nullptr) {
    outcome.error = "the file carries no marker of a scrambled format (0x0300 or 0x0200)";
    return outcome;
  }
  const std::string markerSection = Encode(*variant, kMarkerSection);
  const std::string markerKey = Encode(*variant, kMarkerKey);

  // The marker sections: their headers go when they hold nothing but the
  // marker key and blank lines, else they stay (decoded) for what they hold.
  std::vector<bool> dropHeader(pieces.size(), false);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const LineInfo info = ClassifyLine(pieces[i]);
    if (info.kind != LineKind::kHeader || !NamesMatch(info.name, markerSection)) continue;
    bool onlyMarker = true;
    for (size_t j = i + 1; j < pieces.size(); ++j) {
      const LineInfo entry = ClassifyLine(pieces[j]);
      if (entry.kind == LineKind::kHeader) break;
      const bool isMarkerKey = entry.kind == LineKind::kKey && NamesMatch(entry.key, markerKey);
      // One comment or foreign key is enough to keep the header; without it, that line would fall
      // into the section before.
      if (!isMarkerKey && !Trim(std::string_view(pieces[j])).empty()) onlyMarker = false;
    }
    dropHeader[i] = onlyMarker;
  }

  bool inMarker = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const LineInfo info = ClassifyLine(pieces[i]);
    if (info.kind == LineKind::kHeader) {
      // Must be set before the header is skipped, so that the marker key below a dropped header is
      // dropped as well.
      inMarker = NamesMatch(info.name, markerSection);
      if (dropHeader[i]) continue;
    } else if (inMarker && info.kind == LineKind::kKey && NamesMatch(info.key, markerKey)) {
      continue;
    }
    outcome.text += TranslateParts(*variant, pieces[i], info, false);
  }
  outcome.ok = true;
  return outcome;
}

bool ReadProfilePieces(const std::string& path, ProfilePieces& pieces, std::string& error) {
  File file(std::fopen(path.c_str(), "rt"));
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  pieces.clear();
  LineReader reader(file.get());
  while (reader.Next()) {
    if (reader.HeldNul()) {
      error = path + " holds a NUL byte";
      return false;
    }
    pieces.emplace_back(reader.piece());
  }
  if (reader.Failed()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteProfileText(const std::string& path, const std::string& text, std::string& error) {
  // Opening empties an existing file, so the text must be complete before this call. Text mode
  // mirrors the "rt" of the reader.
  File file(std::fopen(path.c_str(), "wt"));
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // release() keeps FileCloser from closing again. Buffered text may reach the disk only on
  // closing, so that result counts as well.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace vantor::tool
