// A reader of OutputDebugString text without a debugger, as the system's
// debug-output listeners read it: the shared buffer "DBWIN_BUFFER" and the
// events "DBWIN_BUFFER_READY" and "DBWIN_DATA_READY". It keeps the lines of
// one process. One reader at a time in a session (the names are shared), so
// the tests that read hold a lock of their own. Not part of the library.
#ifndef VANTOR_SUPPORT_DEBUG_OUTPUT_READER_H
#define VANTOR_SUPPORT_DEBUG_OUTPUT_READER_H

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantor::support {

class DebugOutputReader {
 public:
  // The buffer: the writer's process id, then its text and a terminator.
  static constexpr DWORD kBufferBytes = 4096;

  // Reads the text of process `processId` (this one by default); Valid()
  // tells whether the shared objects could be made here.
  explicit DebugOutputReader(DWORD processId = ::GetCurrentProcessId()) : processId_(processId) {
    bufferReady_ = ::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    dataReady_ = ::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    mapping_ =
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferBytes, "DBWIN_BUFFER");
    // Another reader holds the names: its events would take our data.
    if (mapping_ != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) return;
    if (bufferReady_ == nullptr || dataReady_ == nullptr || mapping_ == nullptr) return;
    view_ = static_cast<const char*>(::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferBytes));
    if (view_ == nullptr) return;
    thread_ = std::thread([this] { Run(); });
  }

  ~DebugOutputReader() {
    if (thread_.joinable()) {
      stopping_.store(true);
      ::SetEvent(dataReady_);
      thread_.join();
    }
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
    for (HANDLE handle : {mapping_, dataReady_, bufferReady_}) {
      if (handle != nullptr) ::CloseHandle(handle);
    }
  }

  DebugOutputReader(const DebugOutputReader&) = delete;
  DebugOutputReader& operator=(const DebugOutputReader&) = delete;

  bool Valid() const { return thread_.joinable(); }

  // The lines read so far, each as written (line end included).
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

  // Waits up to `timeoutMs` for a line that contains `text`; that line, or "".
  std::string WaitFor(const std::string& text, DWORD timeoutMs) const {
    constexpr DWORD kPollMs = 10;
    const DWORD start = ::GetTickCount();
    for (;;) {
      for (const std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) return line;
      }
      if (::GetTickCount() - start >= timeoutMs) return {};
      ::Sleep(kPollMs);
    }
  }

 private:
  void Run() {
    for (;;) {
      ::SetEvent(bufferReady_);
      ::WaitForSingleObject(dataReady_, INFINITE);
      if (stopping_.load()) return;
      DWORD writer = 0;
      std::memcpy(&writer, view_, sizeof writer);
      if (writer != processId_) continue;
      const char* text = view_ + sizeof writer;
      const size_t length = strnlen(text, kBufferBytes - sizeof writer);
      std::lock_guard<std::mutex> guard(lock_);
      lines_.emplace_back(text, length);
    }
  }

  const DWORD processId_;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace vantor::support

#endif  // VANTOR_SUPPORT_DEBUG_OUTPUT_READER_H
