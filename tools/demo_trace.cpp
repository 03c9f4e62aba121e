/*
 * Prints time-stamped trace lines to standard output and counts failed checks. Construction sets
 * the zero point for ElapsedMs, and Check reports through Line. One mutex guards both the output
 * and the failure count, so threads can share one trace.
 */
#include "tools/demo_trace.h"

#include <cstdio>
#include <iostream>

#include "exports/vantor.h"

namespace vantor::tool {

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr size_t kStampSize = 64;
}  // namespace

DemoTrace::DemoTrace() {
  ::QueryPerformanceFrequency(&frequency_);
  ::QueryPerformanceCounter(&start_);
}

double DemoTrace::ElapsedMs() const {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  if (frequency_.QuadPart == 0) return 0.0;
  // At 10,000,000 ticks per second, a difference of 123,450 ticks gives 12.345 ms.
  return double(now.QuadPart - start_.QuadPart) * kMillisecondsPerSecond / double(frequency_.QuadPart);
}

void DemoTrace::Line(const std::string& text) {
  char stamp[kStampSize];
  // Built before the lock is taken, so the stamp leaves out time spent waiting for other threads.
  std::snprintf(stamp, sizeof stamp, "[+%9.3f ms] [thread %s] ", ElapsedMs(),
                ThreadText(::GetCurrentThreadId()).c_str());
  std::lock_guard<std::mutex> guard(mutex_);
  std::cout << stamp << text << "\n";
  std::cout.flush();
}

bool DemoTrace::Check(bool passed, const std::string& what) {
  {
    // This scope must end before Line runs: Line locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!passed) ++failures_;
  }
  Line(std::string(passed ? "  ok: " : "  FAILED: ") + what);
  return passed;
}

void DemoTrace::Heading(const std::string& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::cout << "\n" << text << "\n";
  std::cout.flush();
}

int DemoTrace::Failures() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return failures_;
}

std::string Hex(uint32_t value, int digits) {
  // Holds the prefix, eight digits and the terminator; Hex(0x1F, 4) gives 0x001F.
  char text[sizeof "0x" + 2 * sizeof(uint32_t)];
  std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
  return text;
}

std::string ThreadText(uint32_t threadId) {
  char text[2 * sizeof(uint32_t) + 1];
  // Four is a minimum width: 0x24 gives 0024, while 0x12345 stays 12345.
  std::snprintf(text, sizeof text, "%04X", unsigned(threadId));
  return text;
}

const char* ResultText(uint32_t result) {
  switch (result) {
    case VANTOR_OK:
      return "VANTOR_OK";
    case VANTOR_ERROR:
      return "VANTOR_ERROR";
    case VANTOR_ERROR_SYSTEM:
      return "VANTOR_ERROR_SYSTEM";
    case VANTOR_ERROR_PARAM:
      return "VANTOR_ERROR_PARAM";
    case VANTOR_ERROR_TIMEOUT:
      return "VANTOR_ERROR_TIMEOUT";
    default:
      return "an unknown result";
  }
}

}  // namespace vantor::tool
