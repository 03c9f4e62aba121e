// Raw file helpers of the profile fault and stress tests: bytes exactly as
// they lie on disk, read while writers may replace the file.
#pragma once

#include <windows.h>

#include <string>

namespace fault_test {

// The whole file, shared for reading, writing and deleting so that a save
// may replace it meanwhile; false when it cannot be opened.
inline bool ReadBytes(const std::string& path, std::string* bytes) {
  HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char chunk[16384];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes->append(chunk, got);
  ::CloseHandle(file);
  return true;
}

inline std::string ReadBytes(const std::string& path) {
  std::string bytes;
  ReadBytes(path, &bytes);
  return bytes;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  return ::CloseHandle(file) && ok;
}

// Names in the directory besides "." and "..", joined by ';'.
inline std::string ListDirectory(const std::string& directory) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((directory + "\\*").c_str(), &found);
  std::string names;
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names += name + ";";
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

}  // namespace fault_test
