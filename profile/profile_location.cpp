// Locating the library's profile file and callers' files by the same rule.
#include "profile/profile_location.h"

#include <stdint.h>
#include <stdio.h>

#include "core/bounded_text.h"
#include "core/module.h"
#include "core/registry.h"

namespace vantor {

char ProfilePath[kProfilePathCapacity] = "zebqrv.dat";

namespace {

constexpr char kSetupKey[] = "SOFTWARE\\halden\\qrv\\SETUP";
constexpr char kPathValueName[] = "Path";
constexpr char kSeparator[] = "\\";
constexpr DWORD kRegisteredPathBytes = MAX_PATH;  // the most of "Path" that is read

// directory + separator + fileName into `out` when the whole path fits in
// `capacity` bytes with its terminator. Otherwise `out` is left alone: a cut
// path would name some other file.
bool JoinPath(char* out, size_t capacity, const char* directory, const char* separator,
              const char* fileName) {
  return ComposePath(
      out, capacity,
      {BoundedText(directory, capacity), BoundedText(separator, capacity), BoundedText(fileName, capacity)});
}

// Opens and closes at once: a locked file and a directory count as absent.
bool FileIsReadable(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  FILE* file = fopen(path, "r");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

// The registered directory. The value need not carry a terminator, so the
// buffer has room for one after the bytes read.
bool RegisteredDirectory(char (&directory)[kRegisteredPathBytes + 1]) {
  DWORD bytes = kRegisteredPathBytes;
  if (QueryRegistryValue(HKEY_LOCAL_MACHINE, kSetupKey, kPathValueName, nullptr,
                         reinterpret_cast<BYTE*>(directory), &bytes) != ERROR_SUCCESS) {
    return false;
  }
  directory[bytes < kRegisteredPathBytes ? bytes : kRegisteredPathBytes] = '\0';
  return true;
}

bool ModuleCandidate(HMODULE module, const char* fileName, char* out, size_t capacity) {
  char directory[kProfilePathCapacity] = {};
  return ModuleDirectory(module, directory, sizeof directory) &&
         JoinPath(out, capacity, directory, kSeparator, fileName);
}

bool RegisteredCandidate(const char* fileName, char* out, size_t capacity) {
  char directory[kRegisteredPathBytes + 1] = {};
  return RegisteredDirectory(directory) && JoinPath(out, capacity, directory, kSeparator, fileName);
}

}  // namespace

void LocateProfile(HMODULE module) {
  char found[kProfilePathCapacity] = {};
  const bool located =
      (ModuleCandidate(module, kProfileFileName, found, sizeof found) && FileIsReadable(found)) ||
      (RegisteredCandidate(kProfileFileName, found, sizeof found) && FileIsReadable(found));
  // Neither place holds a readable file: name the one beside the module (at
  // start-up the library itself), so that the first write creates it there.
  if (!located && !ModuleCandidate(module, kProfileFileName, found, sizeof found) &&
      !ModuleCandidate(ModuleHandle, kProfileFileName, found, sizeof found)) {
    JoinPath(found, sizeof found, "", "", kProfileFileName);
  }
  JoinPath(ProfilePath, sizeof ProfilePath, found, "", "");
}

void LocatePrivateProfile(const char* fileName, char* pathOut, size_t capacity) {
  pathOut[0] = '\0';  // an empty path names no file: reads give defaults, writes are refused
  if (fileName == nullptr) return;
  if (ModuleCandidate(ModuleHandle, fileName, pathOut, capacity) && FileIsReadable(pathOut)) return;
  char registered[kProfilePathCapacity] = {};
  if (RegisteredCandidate(fileName, registered, sizeof registered) && FileIsReadable(registered)) {
    JoinPath(pathOut, capacity, registered, "", "");  // copied only when it fits
  }
}

}  // namespace vantor
