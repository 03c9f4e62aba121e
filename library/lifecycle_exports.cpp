// The exports of the lifecycle family: start-up, shut-down and the debug
// exports. The debug exports write nothing (the library's own opt-in trace is
// core/trace.h); they only take their arguments, so that callers built
// against a tracing host still link and run.
#include "core/export_guard.h"
#include "exports/vantor.h"
#include "library/lifecycle.h"

using vantor::GuardExport;

extern "C" {

VantorResult VANTOR_API VantorStartup(void) noexcept {
  return GuardExport(VANTOR_ERROR, [] { return vantor::Startup(); });
}

VantorResult VANTOR_API VantorShutdown(void) noexcept {
  return GuardExport(VANTOR_ERROR, [] { return vantor::Shutdown(); });
}

void VANTOR_API VantorAssert(uintptr_t, uintptr_t, uintptr_t) noexcept {}

void VANTOR_API VantorDebugSetModuleID(uintptr_t, uintptr_t, uintptr_t) noexcept {}

void VANTOR_CDECL VantorDebugTraceX(const char*, ...) noexcept {}

uint16_t VANTOR_API VantorGetDebugLevel(void) noexcept { return 0; }

}  // extern "C"
