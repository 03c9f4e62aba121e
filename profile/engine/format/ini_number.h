// The integer read's two rules: the text that stands for "not found", and
// how a value's text becomes a number.
#pragma once

#include <stdint.h>

namespace vantor {

// The text not found by a read, as IniReadInt passes it for its default.
inline constexpr char kNotFoundText[] = "NONE";

// Hexadecimal after a leading "0x" (lower-case x only), decimal otherwise,
// as strtoul reads them, taken as a signed 32-bit number.
int32_t ParseNumber(const char* text);

}  // namespace vantor
