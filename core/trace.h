// The opt-in diagnostic trace: one line through OutputDebugStringA for each
// refusal whose reason a caller cannot see in the result alone (a profile
// write that gives 0, a refused or dropped marshalled call, a plug-in the
// system would not load, a worker that outlived its destroy). Off unless the
// environment variable VANTOR_TRACE or the registry value "Trace" switches it
// on; the switch is read once per process, at the first traced refusal.
#ifndef VANTOR_CORE_TRACE_H
#define VANTOR_CORE_TRACE_H

#include <windows.h>

#if defined(__MINGW_PRINTF_FORMAT)
#define VANTOR_TRACE_FORMAT(text, first) __attribute__((format(__MINGW_PRINTF_FORMAT, text, first)))
#else
#define VANTOR_TRACE_FORMAT(text, first) __attribute__((format(printf, text, first)))
#endif

namespace vantor {

// The environment variable: "0" switches the trace off, any other value on;
// when it is not set the registry decides.
constexpr char kTraceVariable[] = "VANTOR_TRACE";
// The registry value: a REG_DWORD under HKEY_LOCAL_MACHINE, in the key of the
// library's other settings; not 0 switches the trace on.
constexpr char kTraceKey[] = "SOFTWARE\\halden\\qrv\\SETUP";
constexpr char kTraceValueName[] = "Trace";
// Every line starts so, for a debugger's or a listener's filter.
constexpr char kTracePrefix[] = "Vantor: ";
// One line, prefix and line end included; a longer one is cut.
constexpr size_t kTraceLineCapacity = 1024;

// Whether the trace is on (the switch is read on the first call).
bool TraceEnabled() noexcept;

// Writes "Vantor: <text>\n" when the trace is on.
VANTOR_TRACE_FORMAT(1, 2) void Trace(const char* format, ...) noexcept;

// The same, with ": error <n> (<the system's text>)" of `error` appended.
VANTOR_TRACE_FORMAT(2, 3) void TraceError(DWORD error, const char* format, ...) noexcept;

// A caller's text as a line shows it: null as "(null)".
inline const char* TraceText(const char* text) noexcept { return text != nullptr ? text : "(null)"; }

}  // namespace vantor

#endif  // VANTOR_CORE_TRACE_H
