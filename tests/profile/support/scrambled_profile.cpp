/*
 * Encodes and decodes whole profile texts by table lookup and moves them to and from disk. A
 * scrambled file is built as plain text first, marker section in front, then encoded in one pass
 * with the variant's encode table; the decode table takes stored text back. The temporary
 * directory gives such files a place of their own for the object's lifetime.
 */
#include "tests/profile/support/scrambled_profile.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vantor::fixture {
namespace {

std::string Translate(const ScrambleTable& table, const std::string& text) {
  // Sized up front because DecodeBlock writes through the raw pointer; the length never changes.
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
  file.close();
  // Checked after the close, which flushes the buffer, so a late write error also gives false.
  return !file.fail();
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  // A file that cannot be opened gives an empty string, just as an empty file does.
  return text.str();
}

TempDirectory::TempDirectory() {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> serial{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("vantor-profile-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    std::error_code error;
    // False for a name already taken, so the loop tries the next serial.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDirectory::~TempDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
    // Windows refuses to delete read-only files, so write permission comes before remove_all.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

std::string TempDirectory::File(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

}  // namespace vantor::fixture
