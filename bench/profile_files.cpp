/*
 * Builds the text of an INI file in memory, writes it out in one go, and can then copy the file or
 * set back its last-write time. The writer fills a ProfileFile with what it produced, and the
 * copier carries that description over to the duplicate, changing only the path. The functions
 * share no state and report failure through their return value.
 */
#include "bench/profile_files.h"

#include <windows.h>

#include <cstdio>

namespace vantor::bench {

namespace {

constexpr int kLinesPerSection = 10;
constexpr int kTextKeysPerSection = kLinesPerSection - 2;
constexpr int kLineCapacity = 128;
constexpr long long kFileTimeUnitsPerSecond = 10000000;

std::string SectionName(int section) {
  char name[kLineCapacity];
  std::snprintf(name, sizeof name, "Printer%06d", section);
  return name;
}

}  // namespace

bool WriteProfileFile(const std::string& path, int lines, ProfileFile* file) {
  // Division rounds down to whole sections: 25 lines give 2 sections, so 20 lines, and anything
  // below 10 still gives one.
  const int sections = lines < kLinesPerSection ? 1 : lines / kLinesPerSection;
  std::string text;
  char line[kLineCapacity];
  for (int section = 0; section < sections; ++section) {
    text += "[" + SectionName(section) + "]\r\n";
    for (int key = 0; key < kTextKeysPerSection; ++key) {
      std::snprintf(line, sizeof line, "Setting%02d = value %d of printer %d\r\n", key, key, section);
      text += line;
    }
    std::snprintf(line, sizeof line, "%s=%d\r\n", kLastKey, 1000 + section);
    text += line;
  }
  // Binary mode keeps the CR LF pairs as built; text mode would expand each LF again.
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Closing flushes buffered data, so a full disk may show up only here.
  const bool closed = std::fclose(out) == 0;
  file->path = path;
  file->lines = sections * kLinesPerSection;
  file->lastSection = SectionName(sections - 1);
  file->bytes = static_cast<long long>(text.size());
  return written && closed;
}

bool CopyProfileFile(const ProfileFile& from, const std::string& path, ProfileFile* to) {
  if (!::CopyFileA(from.path.c_str(), path.c_str(), FALSE)) return false;
  *to = from;
  to->path = path;
  return true;
}

bool StampWriteTime(const std::string& path, int ageSeconds) {
  HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER stamp;
  stamp.LowPart = now.dwLowDateTime;
  stamp.HighPart = now.dwHighDateTime;
  // FILETIME counts units of 100 ns, so an age of 2 seconds takes off 20000000. Subtracting in 64
  // bits lets the low half borrow from the high one.
  stamp.QuadPart -= static_cast<unsigned long long>(ageSeconds) * kFileTimeUnitsPerSecond;
  FILETIME written;
  written.dwLowDateTime = stamp.LowPart;
  written.dwHighDateTime = stamp.HighPart;
  const bool stamped = ::SetFileTime(file, nullptr, nullptr, &written) != 0;
  ::CloseHandle(file);
  return stamped;
}

}  // namespace vantor::bench
