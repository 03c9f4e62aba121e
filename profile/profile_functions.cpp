// The profile functions behind the exports: readers that choose the reader
// fitting the file's format, numbered names, writers and blocks of bytes.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include "profile/profile_functions.h"

#include "core/bounded_text.h"
#include "core/scoped_handle.h"
#include "core/trace.h"
#include "profile/engine/ini_engine.h"
#include "profile/profile_location.h"
#include "profile/profile_reader.h"

namespace vantor {
namespace {

// ---- Format dispatch ------------------------------------------------------

// The marker tests and the read are one pass over the file (profile_reader.h).
int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  return ReadProfileInt(section, key, defaultValue, path);
}

int32_t ReadString(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size,
                   const char* path) {
  return ReadProfileString(section, key, defaultValue, out, size, path);
}

// A write that gives 0 is traced under the name of the export that asked.
// The library's own profile is never written through its read-only
// attribute; a caller-named file loses it, but only to a write that goes
// ahead.
int32_t Write(const char* section, const char* key, const char* value, const char* path,
              const char* exportName, ReadOnlyFile readOnly = ReadOnlyFile::kRefuse) {
  const int32_t written = static_cast<int32_t>(IniWriteString(section, key, value, path, readOnly));
  if (written == 0) {
    TraceError(::GetLastError(), "%s of [%s] %s to \"%s\" gave 0", exportName, TraceText(section),
               TraceText(key), TraceText(path));
  }
  return written;
}

// ---- Numbered names -------------------------------------------------------

constexpr size_t kNumberedNameCapacity = 64;
constexpr size_t kNumberTextCapacity = 16;  // "%02d" of any 32-bit value

using NumberedNameBuffer = char[kNumberedNameCapacity];

// What "%s" prints for a null string, so a null base names one key, never a list.
constexpr char kNullBaseText[] = "(null)";

// Composes base + number ("%s%02d") into `buffer` and points `name` at it. A
// caller asking for one numbered value never gets a list: a null base is
// composed as the text the system's formatter prints for it. False when the
// composed name would not fit: a cut name could read somebody else's key.
bool ComposeNumberedName(const char* base, int32_t number, NumberedNameBuffer& buffer, const char*& name) {
  name = nullptr;
  if (base == nullptr) base = kNullBaseText;
  char digits[kNumberTextCapacity] = {};
  const size_t digitCount = static_cast<size_t>(::wsprintfA(digits, "%02d", number));
  const size_t baseLength = BoundedLength(base, kNumberedNameCapacity);
  if (baseLength + digitCount >= kNumberedNameCapacity) return false;
  ::wsprintfA(buffer, "%s%02d", base, number);
  name = buffer;
  return true;
}

// What a read of a name that cannot exist gives: the default in `out`.
int32_t DefaultString(const char* defaultValue, char* out, uint32_t size) {
  if (defaultValue == nullptr || out == nullptr || size == 0) return 0;
  return static_cast<int32_t>(CopyCutString(out, size, defaultValue));
}

// ---- Writes ---------------------------------------------------------------

constexpr size_t kIntegerTextCapacity = 16;  // "%d" of any 32-bit value

struct IntegerText {
  char text[kIntegerTextCapacity] = {};
  explicit IntegerText(int32_t value) { ::wsprintfA(text, "%d", value); }
};

bool IsNullOrEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

bool PrivateArgumentsRefused(const char* section, const char* key, const char* path) {
  return IsNullOrEmpty(section) || IsNullOrEmpty(key) || IsNullOrEmpty(path);
}

// A write refused before it reached the file: 0, and why in the trace.
int32_t RefusedWrite(const char* exportName, const char* why, const char* section, const char* key,
                     const char* path) {
  Trace("%s of [%s] %s to \"%s\" gave 0: %s", exportName, TraceText(section), TraceText(key), TraceText(path),
        why);
  return 0;
}

constexpr char kArgumentsRefused[] = "a null or empty section, key or path";
constexpr char kDeviceRefused[] = "the path names a device, not a file";

// A device ("COM1", "aux.ini") is no file of blocks: the system's profile
// functions would send their text to it, or wait on it for ever.
bool NamesADevice(const char* path) {
  const ScopedHandle file(::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  return file.IsValid() && ::GetFileType(file.Get()) != FILE_TYPE_DISK;
}

// Block writes go through a read-only file: the bit is removed for good.
void ClearReadOnly(const char* path) {
  if (IsNullOrEmpty(path)) return;
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  ::SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

}  // namespace

// ---- The library's own profile --------------------------------------------

int32_t WriteOwnInt(const char* section, const char* key, int32_t value, const char* exportName) {
  return vantor::Write(section, key, vantor::IntegerText(value).text, vantor::ProfilePath, exportName);
}

int32_t WriteOwnString(const char* section, const char* key, const char* value, const char* exportName) {
  return vantor::Write(section, key, value, vantor::ProfilePath, exportName);
}

int32_t ReadOwnInt(const char* section, const char* key, int32_t defaultValue) {
  return vantor::ReadInt(section, key, defaultValue, vantor::ProfilePath);
}

int32_t ReadOwnString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size) {
  return vantor::ReadString(section, key, defaultValue, out, size, vantor::ProfilePath);
}

int32_t ReadOwnNumberedSectionInt(const char* sectionBase, int32_t number, const char* key,
                                  int32_t defaultValue) {
  vantor::NumberedNameBuffer buffer;
  const char* section = nullptr;
  if (!vantor::ComposeNumberedName(sectionBase, number, buffer, section)) return defaultValue;
  return vantor::ReadInt(section, key, defaultValue, vantor::ProfilePath);
}

int32_t ReadOwnNumberedSectionString(const char* sectionBase, int32_t number, const char* key,
                                     const char* defaultValue, char* out, uint32_t size) {
  vantor::NumberedNameBuffer buffer;
  const char* section = nullptr;
  if (!vantor::ComposeNumberedName(sectionBase, number, buffer, section)) {
    return vantor::DefaultString(defaultValue, out, size);
  }
  return vantor::ReadString(section, key, defaultValue, out, size, vantor::ProfilePath);
}

// ---- Caller-named files ---------------------------------------------------

int32_t ReadPrivateInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  return vantor::ReadInt(section, key, defaultValue, path);
}

int32_t ReadPrivateString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size, const char* path) {
  return vantor::ReadString(section, key, defaultValue, out, size, path);
}

int32_t ReadPrivateNumberedKeyInt(const char* section, const char* keyBase, int32_t number,
                                  int32_t defaultValue, const char* path) {
  vantor::NumberedNameBuffer buffer;
  const char* key = nullptr;
  if (!vantor::ComposeNumberedName(keyBase, number, buffer, key)) return defaultValue;
  return vantor::ReadInt(section, key, defaultValue, path);
}

int32_t ReadPrivateNumberedKeyString(const char* section, const char* keyBase, int32_t number,
                                     const char* defaultValue, char* out, uint32_t size, const char* path) {
  vantor::NumberedNameBuffer buffer;
  const char* key = nullptr;
  if (!vantor::ComposeNumberedName(keyBase, number, buffer, key)) {
    return vantor::DefaultString(defaultValue, out, size);
  }
  return vantor::ReadString(section, key, defaultValue, out, size, path);
}

int32_t WritePrivateString(const char* section, const char* key, const char* value, const char* path,
                           const char* exportName) {
  if (vantor::PrivateArgumentsRefused(section, key, path)) {
    return vantor::RefusedWrite(exportName, vantor::kArgumentsRefused, section, key, path);
  }
  return vantor::Write(section, key, value, path, exportName, vantor::ReadOnlyFile::kMakeWritable);
}

int32_t WritePrivateInt(const char* section, const char* key, int32_t value, const char* path,
                        const char* exportName) {
  return WritePrivateString(section, key, vantor::IntegerText(value).text, path, exportName);
}

int32_t ReadPrivateBlock(const char* section, const char* key, void* data, uint32_t dataSize,
                         const char* path) {
  if (vantor::PrivateArgumentsRefused(section, key, path) || vantor::NamesADevice(path)) return 0;
  return ::GetPrivateProfileStructA(section, key, data, dataSize, path);
}

int32_t WritePrivateBlock(const char* section, const char* key, const void* data, uint32_t dataSize,
                          const char* path, const char* exportName) {
  if (vantor::PrivateArgumentsRefused(section, key, path)) {
    return vantor::RefusedWrite(exportName, vantor::kArgumentsRefused, section, key, path);
  }
  if (vantor::NamesADevice(path)) {
    return vantor::RefusedWrite(exportName, vantor::kDeviceRefused, section, key, path);
  }
  vantor::ClearReadOnly(path);
  const int32_t written = ::WritePrivateProfileStructA(section, key, const_cast<void*>(data), dataSize, path);
  if (written == 0) {
    vantor::TraceError(::GetLastError(), "%s of [%s] %s to \"%s\" gave 0", exportName, section, key, path);
  }
  return written;
}

}  // namespace vantor
