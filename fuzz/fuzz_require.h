// A fuzz target's check: names the broken condition, then stops the run so
// that libFuzzer saves the input.
#pragma once

#include <stdio.h>

#define FUZZ_REQUIRE(condition)                                                                 \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      fprintf(stderr, "fuzz requirement failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                                         \
    }                                                                                           \
  } while (0)
