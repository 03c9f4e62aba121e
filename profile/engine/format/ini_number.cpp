// ParseNumber: the conversion of a value that IniReadInt makes.
#include <stdint.h>

#include "profile/engine/format/ini_number.h"

namespace vantor {
namespace {

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

bool IsConversionBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of `c` as a digit, or kNotADigit.
constexpr int kNotADigit = 99;
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return kNotADigit;
}

// strtoul where unsigned long has 32 bits, done here because C runtimes
// differ at the edges (Wine's gives 1 for a magnitude beyond 32 bits with a
// minus sign): blanks, a sign, an optional "0x" in base 16, digits up to the
// first that is not one of the base; a magnitude beyond 32 bits gives all
// bits set, a minus sign negates modulo 2^32.
uint32_t ConvertUnsigned32(const char* text, int base) {
  const char* digit = text;
  while (IsConversionBlank(*digit)) ++digit;
  const bool negative = *digit == '-';
  if (*digit == '-' || *digit == '+') ++digit;
  if (base == kHexadecimal && digit[0] == '0' && (digit[1] == 'x' || digit[1] == 'X') &&
      DigitValue(digit[2]) < kHexadecimal) {
    digit += 2;
  }
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; DigitValue(*digit) < base; ++digit) {
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*digit));
    if (magnitude > UINT32_MAX) {
      overflow = true;
      magnitude = UINT32_MAX;  // keeps the product below 2^64
    }
  }
  if (overflow) return UINT32_MAX;
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return negative ? 0U - value : value;
}

}  // namespace

int32_t ParseNumber(const char* text) {
  if (text[0] == '\0') return 0;
  const int base = (text[0] == '0' && text[1] == 'x') ? kHexadecimal : kDecimal;
  return static_cast<int32_t>(ConvertUnsigned32(text, base));
}

}  // namespace vantor
