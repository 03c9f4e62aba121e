// The profile file engine: one value or one list per read, from or to an
// INI-format text file. A caller with several reads of one file asks them
// together and the engine answers all of them in one pass.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace vantor {

// Characters placed in `out` (see the reader for the list modes); `out` and
// `size` as the caller's buffer. A null section lists the section names, a
// null key lists the keys of the section.
int32_t IniReadString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size, const char* path);

// The value read, or `defaultValue` when the key is missing, empty or "NONE".
int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// What a write does with a read-only file: refuse it, or take the attribute
// away for good once the write is known to go ahead (never for a write that
// is refused, which leaves the file and its attributes as they were).
enum class ReadOnlyFile { kRefuse, kMakeWritable };

// 1 when the file was rewritten with the change, 0 when not. A null value
// removes the key, a null key removes the section. Throws what a string
// throws when memory runs out; the exports stop it (core/export_guard.h).
int IniWriteString(const char* section, const char* key, const char* value, const char* path,
                   ReadOnlyFile readOnly = ReadOnlyFile::kRefuse);

// ---- Several reads in one pass ----------------------------------------------

enum class IniQueryKind {
  kValue,         // IniReadString of `key` in the sections named `section`
  kNumber,        // IniReadInt of the same
  kKeyNames,      // IniReadString with a null key: the keys of the sections named `section`
  kSectionNames,  // IniReadString with a null section: every section name
};

// The buffer a kNumber query reads its value into, as IniReadInt does.
constexpr uint32_t kIniNumberBufferSize = 4096;

// Most queries of one pass.
constexpr size_t kMostIniQueries = 8;

// One read of a pass, with the arguments of IniReadString or IniReadInt.
struct IniQuery {
  IniQueryKind kind = IniQueryKind::kValue;
  const char* section = nullptr;
  const char* key = nullptr;
  // Put into `out` before the pass, cut to fit, as IniReadString puts it;
  // not null. A kNumber query takes the engine's sentinel instead.
  const char* defaultValue = nullptr;
  // `size` bytes, at least 1 (kIniNumberBufferSize for kNumber). Left null,
  // a kValue or list query has `made` made for it when it first puts text
  // there, holding the default, so that a query that finds nothing costs no
  // buffer.
  char* out = nullptr;
  uint32_t size = 0;
  int32_t defaultNumber = 0;  // kNumber

  // After the pass: what IniReadString gives (kNumber: IniReadInt, in
  // `number`). A made buffer, if one was needed; `refused` when it could not
  // be made and the query's text was lost. A list that took no name makes
  // none: its text is then the default with the list's final terminator
  // written over its first byte.
  int32_t count = 0;
  int32_t number = 0;
  size_t listLength = 0;  // a list of a read file: the bytes written, its final terminator included
  std::unique_ptr<char[]> made;
  bool refused = false;
};

// Answers up to kMostIniQueries queries in one pass over the file at `path`
// (not null): a missing file, an unreadable one and a read one end for each
// query as its read would.
void IniReadQueries(const char* path, IniQuery* queries, size_t count);

}  // namespace vantor
