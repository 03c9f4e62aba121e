// Generated INI files for the profile benchmarks: sections of ten lines each
// (a header, eight text keys and a numeric key "Count"), with CR LF line ends.
#pragma once

#include <string>

namespace vantor::bench {

struct ProfileFile {
  std::string path;
  int lines = 0;
  std::string lastSection;  // the last key of the file is "Count" in this section
  long long bytes = 0;
};

constexpr char kLastKey[] = "Count";

// Writes a file of about `lines` lines (a whole number of sections) at
// `path`; false when it cannot be written.
bool WriteProfileFile(const std::string& path, int lines, ProfileFile* file);

// Copies a generated file; false on failure.
bool CopyProfileFile(const ProfileFile& from, const std::string& path, ProfileFile* to);

// Sets the file's last-write time: to the present (`ageSeconds` 0) or that
// many seconds in the past.
bool StampWriteTime(const std::string& path, int ageSeconds);

}  // namespace vantor::bench
