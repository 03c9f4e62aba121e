// The exported profile functions: readers that choose the reader fitting the
// file's format, numbered names, writers and blocks of bytes.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include "core/bounded_text.h"
#include "core/export_guard.h"
#include "core/scoped_handle.h"
#include "core/trace.h"
#include "exports/vantor.h"
#include "profile/engine/ini_engine.h"
#include "profile/profile_location.h"
#include "profile/profile_reader.h"

namespace vantor {
namespace {

// ---- Format dispatch ------------------------------------------------------

// The marker tests and the read are one pass over the file (profile_reader.h).
// Nothing the engine or a reader throws (their strings may fail to allocate)
// crosses the interface: the export then ends as a read or write that found
// or saved nothing.
int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) noexcept {
  return GuardExport(defaultValue, [&] { return ReadProfileInt(section, key, defaultValue, path); });
}

int32_t ReadString(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size,
                   const char* path) noexcept {
  return GuardExport(int32_t{0},
                     [&] { return ReadProfileString(section, key, defaultValue, out, size, path); });
}

// The library's own profile is never written through its read-only
// attribute; a caller-named file loses it, but only to a write that goes
// ahead. The export that writes is named in the trace.
int32_t Write(const char* section, const char* key, const char* value, const char* path,
              ReadOnlyFile readOnly = ReadOnlyFile::kRefuse,
              const char* function = __builtin_FUNCTION()) noexcept {
  const int32_t written = GuardExport(
      int32_t{0}, [&] { return static_cast<int32_t>(IniWriteString(section, key, value, path, readOnly)); });
  if (written == 0) {
    TraceError(::GetLastError(), "%s of [%s] %s to \"%s\" gave 0", function, TraceText(section),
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
int32_t RefusedWrite(const char* function, const char* why, const char* section, const char* key,
                     const char* path) {
  Trace("%s of [%s] %s to \"%s\" gave 0: %s", function, TraceText(section), TraceText(key), TraceText(path),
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
}  // namespace vantor

extern "C" {

// ---- The library's own profile --------------------------------------------

int32_t VANTOR_API VantorWriteProfileInt(const char* section, const char* key, int32_t value) noexcept {
  return vantor::Write(section, key, vantor::IntegerText(value).text, vantor::ProfilePath);
}

int32_t VANTOR_API VantorWriteProfileString(const char* section, const char* key,
                                            const char* value) noexcept {
  return vantor::Write(section, key, value, vantor::ProfilePath);
}

int32_t VANTOR_API VantorGetProfileInt(const char* section, const char* key, int32_t defaultValue) noexcept {
  return vantor::ReadInt(section, key, defaultValue, vantor::ProfilePath);
}

int32_t VANTOR_API VantorGetProfileString(const char* section, const char* key, const char* defaultValue,
                                          char* out, uint32_t size) noexcept {
  return vantor::ReadString(section, key, defaultValue, out, size, vantor::ProfilePath);
}

int32_t VANTOR_API VantorGetProfileIntEx(const char* sectionBase, int32_t number, const char* key,
                                         int32_t defaultValue) noexcept {
  vantor::NumberedNameBuffer buffer;
  const char* section = nullptr;
  if (!vantor::ComposeNumberedName(sectionBase, number, buffer, section)) return defaultValue;
  return vantor::ReadInt(section, key, defaultValue, vantor::ProfilePath);
}

int32_t VANTOR_API VantorGetProfileStringEx(const char* sectionBase, int32_t number, const char* key,
                                            const char* defaultValue, char* out, uint32_t size) noexcept {
  vantor::NumberedNameBuffer buffer;
  const char* section = nullptr;
  if (!vantor::ComposeNumberedName(sectionBase, number, buffer, section)) {
    return vantor::DefaultString(defaultValue, out, size);
  }
  return vantor::ReadString(section, key, defaultValue, out, size, vantor::ProfilePath);
}

// ---- Caller-named files ---------------------------------------------------

int32_t VANTOR_API VantorGetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                                              const char* path) noexcept {
  return vantor::ReadInt(section, key, defaultValue, path);
}

int32_t VANTOR_API VantorGetPrivateProfileString(const char* section, const char* key,
                                                 const char* defaultValue, char* out, uint32_t size,
                                                 const char* path) noexcept {
  return vantor::ReadString(section, key, defaultValue, out, size, path);
}

int32_t VANTOR_API VantorGetPrivateProfileIntCf(const char* section, const char* keyBase, int32_t number,
                                                int32_t defaultValue, const char* path) noexcept {
  vantor::NumberedNameBuffer buffer;
  const char* key = nullptr;
  if (!vantor::ComposeNumberedName(keyBase, number, buffer, key)) return defaultValue;
  return vantor::ReadInt(section, key, defaultValue, path);
}

int32_t VANTOR_API VantorGetPrivateProfileStringCf(const char* section, const char* keyBase, int32_t number,
                                                   const char* defaultValue, char* out, uint32_t size,
                                                   const char* path) noexcept {
  vantor::NumberedNameBuffer buffer;
  const char* key = nullptr;
  if (!vantor::ComposeNumberedName(keyBase, number, buffer, key)) {
    return vantor::DefaultString(defaultValue, out, size);
  }
  return vantor::ReadString(section, key, defaultValue, out, size, path);
}

int32_t VANTOR_API VantorWritePrivateProfileString(const char* section, const char* key, const char* value,
                                                   const char* path) noexcept {
  if (vantor::PrivateArgumentsRefused(section, key, path)) {
    return vantor::RefusedWrite(__func__, vantor::kArgumentsRefused, section, key, path);
  }
  return vantor::Write(section, key, value, path, vantor::ReadOnlyFile::kMakeWritable);
}

int32_t VANTOR_API VantorWritePrivateProfileInt(const char* section, const char* key, int32_t value,
                                                const char* path) noexcept {
  return VantorWritePrivateProfileString(section, key, vantor::IntegerText(value).text, path);
}

int32_t VANTOR_API VantorGetPrivateProfileStruct(const char* section, const char* key, void* data,
                                                 uint32_t dataSize, const char* path) noexcept {
  if (vantor::PrivateArgumentsRefused(section, key, path) || vantor::NamesADevice(path)) return 0;
  return ::GetPrivateProfileStructA(section, key, data, dataSize, path);
}

int32_t VANTOR_API VantorWritePrivateProfileStruct(const char* section, const char* key, const void* data,
                                                   uint32_t dataSize, const char* path) noexcept {
  if (vantor::PrivateArgumentsRefused(section, key, path)) {
    return vantor::RefusedWrite(__func__, vantor::kArgumentsRefused, section, key, path);
  }
  if (vantor::NamesADevice(path)) {
    return vantor::RefusedWrite(__func__, vantor::kDeviceRefused, section, key, path);
  }
  vantor::ClearReadOnly(path);
  const int32_t written = ::WritePrivateProfileStructA(section, key, const_cast<void*>(data), dataSize, path);
  if (written == 0) {
    vantor::TraceError(::GetLastError(), "%s of [%s] %s to \"%s\" gave 0", __func__, section, key, path);
  }
  return written;
}

}  // extern "C"
