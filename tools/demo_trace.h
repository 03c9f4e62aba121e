// The demo's trace: one line per event, stamped with the time since the demo
// began and the id of the thread that printed it. Workers print too, so each
// line is written whole under a lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace vantor::tool {

class DemoTrace {
 public:
  DemoTrace();
  DemoTrace(const DemoTrace&) = delete;
  DemoTrace& operator=(const DemoTrace&) = delete;

  // "[+  12.345 ms] [thread 0024] text"
  void Line(const std::string& text);
  // A step's own check: "ok" or "FAILED", counted.
  bool Check(bool passed, const std::string& what);
  // A heading line without stamp.
  void Heading(const std::string& text);

  double ElapsedMs() const;
  int Failures() const;

 private:
  LARGE_INTEGER start_;
  LARGE_INTEGER frequency_;
  mutable std::mutex mutex_;  // held only while one line is written
  int failures_ = 0;
};

// Thread ids as the trace shows them.
std::string ThreadText(uint32_t threadId);
std::string Hex(uint32_t value, int digits);
const char* ResultText(uint32_t result);

}  // namespace vantor::tool
