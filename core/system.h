// The system's version, tick count and sleep as callers get them.
#pragma once

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

// The platform id and version into the three (non-null) outs, or VANTOR_ERROR
// with all three 0.
VantorResult GetOsVersion(uint32_t* platformIdOut, uint32_t* majorOut, uint32_t* minorOut);
// The system's tick count, never 0 (see NonZeroTick).
uint32_t TickCount() noexcept;
// Sleeps; 0 returns at once without giving up the time slice.
void SleepFor(uint32_t milliseconds) noexcept;

// The tick counter as the library reports it: 0 (the moment the system
// counter wraps) becomes 1, so that callers can keep 0 as "no time".
constexpr uint32_t NonZeroTick(uint32_t tick) { return tick == 0 ? 1 : tick; }

}  // namespace vantor
