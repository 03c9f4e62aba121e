/*
 * Builds scrambled INI text by running whole strings through one of a variant's two tables, and
 * reads and writes files in text mode. ScrambledProfile puts the marker section in front before
 * encoding, so the marker is stored scrambled too.
 */
#include "tests/profile/support/scrambled_profile.h"

#include <fstream>
#include <sstream>

namespace vantor::fixture {
namespace {

std::string Translate(const ScrambleTable& table, const std::string& text) {
  // Sized up front because DecodeBlock writes straight into the buffer, one byte out for each byte
  // in.
  std::string translated(text.size(), '\0');
  // DecodeBlock translates every byte: the same table lookup as encoding.
  DecodeBlock(table, translated.data(), text.data(), static_cast<int32_t>(text.size()));
  return translated;
}

}  // namespace

std::string ScrambleText(const ScrambleVariant& variant, const std::string& plainText) {
  return Translate(variant.encodeTable, plainText);
}

std::string UnscrambleText(const ScrambleVariant& variant, const std::string& storedText) {
  return Translate(variant.decodeTable, storedText);
}

std::string MarkerSection(const ScrambleVariant& variant) {
  return std::string("[SSDATA]\nVERSION=") + variant.marker + "\n";
}

std::string ScrambledProfile(const ScrambleVariant& variant, const std::string& plainText) {
  return ScrambleText(variant, MarkerSection(variant) + plainText);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  file << text;
  // Closed before the check so that a failed flush counts; a failed open also ends up as false.
  file.close();
  return !file.fail();
}

std::string ReadTextFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace vantor::fixture
