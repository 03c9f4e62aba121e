// Scrambled profile files for tests (the library itself only reads them), and
// the text-file helpers the profile tests share.
#pragma once

#include <string>

#include "profile/scramble.h"

namespace vantor::fixture {

// The stored form of a plain INI text. Every table leaves the syntax
// characters and white space alone, so encoding the whole text encodes
// exactly its section names, keys and values (and the words of comments).
std::string ScrambleText(const ScrambleVariant& variant, const std::string& plainText);

// The plain text of the variant's marker section.
std::string MarkerSection(const ScrambleVariant& variant);

// A whole scrambled file: the marker section, then `plainText`, scrambled.
std::string ScrambledProfile(const ScrambleVariant& variant, const std::string& plainText);

// The plain text whose stored form is `storedText` (to put chosen bytes on disk).
std::string UnscrambleText(const ScrambleVariant& variant, const std::string& storedText);

// Text mode, as the engine reads and writes.
bool WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);

}  // namespace vantor::fixture
