/* Sizes and offsets of the address records as compiled by the C compiler. */
#pragma once

#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif

struct CRecordLayout {
  const char* what;
  size_t value;
};

extern const struct CRecordLayout kCRecordLayouts[];
extern const size_t kCRecordLayoutCount;

#if defined(__cplusplus)
}
#endif
