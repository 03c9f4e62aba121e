// Random profile files for the differential tests of the one-pass reads:
// every line form the line rules tell apart, every line end the text mode
// translates, pieces around the 8191-character cut, NUL bytes and Ctrl-Z,
// and sections stored through the encodings of the scrambled formats.
#pragma once

#include <stdint.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vantor::test {

// Turns a plain text into its stored form (a scrambled format's encoding).
using TextEncoder = std::function<std::string(const std::string&)>;

struct GeneratorSettings {
  // Sections may be written through one of these instead of plainly; each
  // may also get its format's marker section, given here encoded.
  std::vector<TextEncoder> encoders;
  std::vector<std::string> markerValues;  // the marker value of each encoder's format
  int maxLines = 60;
  bool longLines = true;  // lines around and beyond the 8191-character cut
};

// The plain names the generator draws from; queries take theirs from here
// too, so that they meet the file's sections and keys.
const std::vector<std::string>& GeneratedSectionNames();
const std::vector<std::string>& GeneratedKeyNames();

std::string GenerateProfile(std::mt19937& random, const GeneratorSettings& settings);

// A random query name: mostly one of `names`, in another case or with
// blanks around it now and then, or a name found nowhere.
std::string PickName(std::mt19937& random, const std::vector<std::string>& names);

// A random buffer size, weighted to the small sizes where cuts happen.
uint32_t PickSize(std::mt19937& random);

// A random question to ask of a generated file: a section and a key (either
// may be left out, which asks for a list), a default and a buffer size.
struct ProfileRead {
  bool hasSection, hasKey;
  std::string section, key, defaultValue;
  uint32_t size;
  const char* Section() const { return hasSection ? section.c_str() : nullptr; }
  const char* Key() const { return hasKey ? key.c_str() : nullptr; }
};

// Names from the generator's, the default one of `defaults`.
ProfileRead PickRead(std::mt19937& random, const std::vector<std::string>& defaults);

}  // namespace vantor::test
