#include "core/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/scoped_handle.h"

namespace vantor {
namespace {

// The trace leaves the last error as it found it: a host may read the one its
// refused call left.
class LastErrorKept {
 public:
  LastErrorKept() noexcept : error_(::GetLastError()) {}
  ~LastErrorKept() { ::SetLastError(error_); }
  LastErrorKept(const LastErrorKept&) = delete;
  LastErrorKept& operator=(const LastErrorKept&) = delete;

 private:
  DWORD error_;
};

enum class TraceSwitch : int { kUnread, kOff, kOn };

// Threads that race on the first read read the same switch: the last store wins harmlessly.
std::atomic<TraceSwitch> Switch{TraceSwitch::kUnread};

constexpr DWORD kVariableCapacity = 16;  // "0", "1", "on": longer values are "on" too

// Set and not "0": on; "0": off; not set: the registry decides.
bool VariableSwitch(bool& on) {
  char value[kVariableCapacity] = {};
  ::SetLastError(ERROR_SUCCESS);  // an empty value gives 0 too, without an error
  const DWORD length = ::GetEnvironmentVariableA(kTraceVariable, value, kVariableCapacity);
  if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  on = !(length == 1 && value[0] == '0');
  return true;
}

bool RegistrySwitch() {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTraceKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return false;
  const ScopedRegKey key(opened);
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD bytes = sizeof value;
  const LONG query =
      ::RegQueryValueExA(key.Get(), kTraceValueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  return query == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof value && value != 0;
}

TraceSwitch ReadSwitch() {
  bool on = false;
  if (!VariableSwitch(on)) on = RegistrySwitch();
  return on ? TraceSwitch::kOn : TraceSwitch::kOff;
}

// Appends the formatted text to `line` after `used` characters; the count used after it.
size_t Append(char (&line)[kTraceLineCapacity], size_t used, const char* format, va_list arguments) {
  if (used >= kTraceLineCapacity - 1) return used;
  const int written = std::vsnprintf(line + used, kTraceLineCapacity - used, format, arguments);
  if (written < 0) return used;
  const size_t added = static_cast<size_t>(written);
  return added < kTraceLineCapacity - used ? used + added : kTraceLineCapacity - 1;
}

size_t AppendText(char (&line)[kTraceLineCapacity], size_t used, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  used = Append(line, used, format, arguments);
  va_end(arguments);
  return used;
}

// The system's message for `error`, without its closing period and line end.
size_t AppendSystemText(char (&line)[kTraceLineCapacity], size_t used, DWORD error) {
  if (error == ERROR_SUCCESS) return AppendText(line, used, ": the system gave no error");
  used = AppendText(line, used, ": error %lu", static_cast<unsigned long>(error));
  constexpr char kOpen[] = " (";
  constexpr size_t kCloseRoom = 2;  // ")" and the terminator
  const size_t start = used + sizeof kOpen - 1;
  if (start + kCloseRoom >= kTraceLineCapacity) return used;
  DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                       line + start, static_cast<DWORD>(kTraceLineCapacity - start - kCloseRoom), nullptr);
  while (length > 0 && (line[start + length - 1] == '\r' || line[start + length - 1] == '\n' ||
                        line[start + length - 1] == '.' || line[start + length - 1] == ' ')) {
    --length;
  }
  if (length == 0) {
    line[used] = '\0';
    return used;
  }
  std::memcpy(line + used, kOpen, sizeof kOpen - 1);
  used = start + length;
  line[used++] = ')';
  line[used] = '\0';
  return used;
}

void Emit(char (&line)[kTraceLineCapacity], size_t used) {
  if (used > kTraceLineCapacity - 2) used = kTraceLineCapacity - 2;
  line[used] = '\n';
  line[used + 1] = '\0';
  ::OutputDebugStringA(line);
}

size_t StartLine(char (&line)[kTraceLineCapacity]) {
  std::memcpy(line, kTracePrefix, sizeof kTracePrefix);
  return sizeof kTracePrefix - 1;
}

}  // namespace

bool TraceEnabled() noexcept {
  TraceSwitch state = Switch.load(std::memory_order_acquire);
  if (state == TraceSwitch::kUnread) {
    const LastErrorKept kept;
    state = ReadSwitch();
    Switch.store(state, std::memory_order_release);
  }
  return state == TraceSwitch::kOn;
}

void Trace(const char* format, ...) noexcept {
  const LastErrorKept kept;
  if (!TraceEnabled()) return;
  char line[kTraceLineCapacity];
  va_list arguments;
  va_start(arguments, format);
  const size_t used = Append(line, StartLine(line), format, arguments);
  va_end(arguments);
  Emit(line, used);
}

void TraceError(DWORD error, const char* format, ...) noexcept {
  const LastErrorKept kept;
  if (!TraceEnabled()) return;
  char line[kTraceLineCapacity];
  va_list arguments;
  va_start(arguments, format);
  size_t used = Append(line, StartLine(line), format, arguments);
  va_end(arguments);
  Emit(line, AppendSystemText(line, used, error));
}

}  // namespace vantor
