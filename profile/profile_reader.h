// The profile readers' format dispatch in one pass. A read asks whether the
// file carries the "0x0300" marker, then the "0x0200" marker, and reads with
// the reader of that format or the plain engine; here the two marker tests,
// the plain read and the reads of both encodings are queries of one pass of
// the engine (IniReadQueries), and the rules of each are applied to what it
// found.
#pragma once

#include <stdint.h>

namespace vantor {

// The results of the dispatch as given: ScrambledReadInt of the first
// variant whose marker the file carries, else IniReadInt.
int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// The same with ScrambledReadString and IniReadString, the list modes (a
// null section or key) too. The result and the text (or list) in `out` with
// its terminator are those of the dispatch as given; past them, a read of a
// scrambled file that finds nothing may leave what the plain read put there.
int32_t ReadProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size, const char* path);

}  // namespace vantor
