// The profile functions behind the exports: readers that choose the reader
// fitting the file's format, numbered names, writers and blocks of bytes.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "profile/profile_functions.h"

#include "core/bounded_text.h"
#include "core/scoped_handle.h"
#include "core/trace.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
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

constexpr size_t kIntegerTextCapacity = 16;       // "%d" of any 32-bit value
constexpr size_t kMaxBlockText = kMaxNameLength;  // the engine's longest value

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
constexpr char kBlockTooLong[] = "a block longer than the engine's longest value";

// A device ("COM1", "aux.ini") is no file of blocks; the engine refuses it
// too, but this says so before it is opened for writing.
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

// ---- Blocks of bytes -------------------------------------------------------

// The system's form of a block: two upper-case hex digits per byte, then the
// low byte of the bytes' sum as two more.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kChecksumDigits = 2;
// A block whose text exceeds the engine's value limit is never stored.
constexpr uint32_t kLargestBlock = (kMaxBlockText - kChecksumDigits) / 2;

size_t BlockTextLength(uint32_t size) { return 2 * static_cast<size_t>(size) + kChecksumDigits; }

// On the stack: a block write allocates nothing before the engine's guard.
using BlockTextBuffer = char[kMaxBlockText + 1];

// The block's text, terminated; `size` at most kLargestBlock.
void BlockText(const void* data, uint32_t size, BlockTextBuffer& text) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t at = 0;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) {
    text[at++] = kHexDigits[bytes[i] >> 4];
    text[at++] = kHexDigits[bytes[i] & 0xF];
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  text[at++] = kHexDigits[sum >> 4];
  text[at++] = kHexDigits[sum & 0xF];
  text[at] = '\0';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // the system's reader takes either case
  return -1;
}

// The bytes of a block's text into `data`: only a text of exactly the
// block's length, of hex digits, whose checksum matches; `data` is left
// alone otherwise.
bool ParseBlock(const char* text, size_t length, void* data, uint32_t size) {
  if (length != BlockTextLength(size)) return false;
  std::string bytes(size, '\0');
  uint8_t sum = 0;
  for (size_t i = 0; i <= size; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    const uint8_t value = static_cast<uint8_t>(high << 4 | low);
    if (i == size) return value == sum && (memcpy(data, bytes.data(), size), true);
    bytes[i] = static_cast<char>(value);
    sum = static_cast<uint8_t>(sum + value);
  }
  return false;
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

// Blocks go through the engine, its lock and its reads, in the system's form:
// no version marker is looked for, as the system's block functions look for none.
int32_t ReadPrivateBlock(const char* section, const char* key, void* data, uint32_t dataSize,
                         const char* path) {
  if (vantor::PrivateArgumentsRefused(section, key, path) || data == nullptr) return 0;
  if (dataSize > vantor::kLargestBlock) return 0;
  const size_t capacity = vantor::BlockTextLength(dataSize) + 2;  // room to see a longer text
  std::string text(capacity, '\0');
  const int32_t length =
      vantor::IniReadString(section, key, "", &text[0], static_cast<uint32_t>(capacity), path);
  return vantor::ParseBlock(text.data(), static_cast<size_t>(length), data, dataSize) ? 1 : 0;
}

int32_t WritePrivateBlock(const char* section, const char* key, const void* data, uint32_t dataSize,
                          const char* path, const char* exportName) {
  if (vantor::PrivateArgumentsRefused(section, key, path)) {
    return vantor::RefusedWrite(exportName, vantor::kArgumentsRefused, section, key, path);
  }
  if (vantor::NamesADevice(path)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return vantor::RefusedWrite(exportName, vantor::kDeviceRefused, section, key, path);
  }
  if (data != nullptr && dataSize > vantor::kLargestBlock) {
    ::SetLastError(ERROR_INVALID_DATA);
    return vantor::RefusedWrite(exportName, vantor::kBlockTooLong, section, key, path);
  }
  vantor::ClearReadOnly(path);
  // No block removes the key, as with the system's block writer.
  if (data == nullptr) return vantor::Write(section, key, nullptr, path, exportName);
  vantor::BlockTextBuffer text;
  vantor::BlockText(data, dataSize, text);
  return vantor::Write(section, key, text, path, exportName);
}

}  // namespace vantor
