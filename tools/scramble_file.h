// Making and undoing the library's scrambled profile files. The library only
// reads them; this is the writer, over the library's own tables and line
// rules, so that what it writes reads back exactly as the plain file does.
// Platform-neutral.
#pragma once

#include <string>
#include <vector>

#include "profile/scramble.h"

namespace vantor::tool {

// A file as the engine reads it: pieces of at most the engine's piece length,
// each with its line feed when it ends a line.
using ProfilePieces = std::vector<std::string>;

struct ScrambleOutcome {
  bool ok = false;
  std::string text;   // the file to write, when ok
  std::string error;  // why not, when not ok
};

// The variant named "0x0200" or "0x0300"; null for anything else.
const ScrambleVariant* FindScrambleVariant(const std::string& marker);

// The variant whose marker the file carries, tested in the library's order
// ("0x0300" first); null for a plain file.
const ScrambleVariant* DetectScrambleVariant(const ProfilePieces& pieces);

// Every section name, key and value encoded, every other line kept, and the
// marker section appended. Refused: a file that is scrambled already, or that
// has a section of the marker's name.
ScrambleOutcome ScrambleProfile(const ScrambleVariant& variant, const ProfilePieces& pieces);

// The plain form of a scrambled file: names and values decoded and the
// marker key removed (with its section when nothing else is in it). Refused:
// a file without a marker.
ScrambleOutcome UnscrambleProfile(const ProfilePieces& pieces, const ScrambleVariant** variantOut);

// Reads a file in text mode, as the engine does. False with `error` set when
// it cannot be read or holds a NUL byte (the engine would not see past it).
bool ReadProfilePieces(const std::string& path, ProfilePieces& pieces, std::string& error);
// Writes `text` in text mode; false with `error` set when that fails.
bool WriteProfileText(const std::string& path, const std::string& text, std::string& error);

}  // namespace vantor::tool
