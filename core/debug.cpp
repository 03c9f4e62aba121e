// The debug exports. They write nothing (the library's own opt-in trace is
// core/trace.h); they only take their arguments, so that callers built
// against a tracing host still link and run.
#include "exports/vantor.h"

extern "C" {

void VANTOR_API VantorAssert(uint32_t, uint32_t, uint32_t) noexcept {}

void VANTOR_API VantorDebugSetModuleID(uint32_t, uint32_t, uint32_t) noexcept {}

void VANTOR_CDECL VantorDebugTraceX(const char*, ...) noexcept {}

uint16_t VANTOR_API VantorGetDebugLevel(void) noexcept { return 0; }

}  // extern "C"
