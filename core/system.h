// Helpers of the system exports that are worth testing on their own.
#pragma once

#include <stdint.h>

namespace vantor {

// The tick counter as the library reports it: 0 (the moment the system
// counter wraps) becomes 1, so that callers can keep 0 as "no time".
constexpr uint32_t NonZeroTick(uint32_t tick) { return tick == 0 ? 1 : tick; }

}  // namespace vantor
