// A C++ host of Vantor.dll through vantor.hpp: it starts the library, hands
// work to a worker thread and back with lambdas, waits on a timer and keeps a
// setting in a profile file. It exits 0 when every step did what it should.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "vantor.hpp"

namespace {

constexpr UINT kSquare = WM_APP + 1;  // the worker's handler squares wParam
constexpr std::chrono::milliseconds kTimerDelay{20};
constexpr std::chrono::seconds kSendTimeout{1};

// Dispatches the main thread's messages until a callback posts WM_QUIT.
void RunMessageLoop() {
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
}

int Check(bool ok, const char* step) {
  std::printf("cpp_host: %s: %s\n", step, ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  int failures = 0;
  try {
    vantor::Library library;  // this thread is now the main context
    const DWORD mainThread = ::GetCurrentThreadId();

    vantor::Worker worker([](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      return message == kSquare ? static_cast<LRESULT>(wParam * wParam) : 0;
    });
    const vantor::SendResult squared = worker.send(kSquare, 7, 0, kSendTimeout);
    failures += Check(squared && squared.value == 49, "the worker's handler answers a sent message");

    // A call to the worker that calls back to the main thread, then a timer
    // that ends the loop.
    DWORD ranOn = 0;
    DWORD cameBackOn = 0;
    std::optional<vantor::Timer> ending;  // made on the main thread, so it fires there
    VantorResult cameBack = VANTOR_ERROR;
    const VantorResult queued = worker.call([&] {
      ranOn = ::GetCurrentThreadId();
      cameBack = vantor::call_main([&] {
        cameBackOn = ::GetCurrentThreadId();
        ending.emplace(kTimerDelay, [] { ::PostQuitMessage(0); });
      });
    });
    if (queued == VANTOR_OK) RunMessageLoop();
    failures += Check(queued == VANTOR_OK && cameBack == VANTOR_OK, "both calls were queued");
    failures += Check(ranOn == worker.thread_id(), "the call ran on the worker");
    failures += Check(cameBackOn == mainThread && ending.has_value(), "its call back ran on the main thread");

    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "cpp_host_example.ini";
    const vantor::Profile settings = vantor::Profile::file(path);
    failures +=
        Check(settings.write_string("Printer", "Name", "front desk") &&
                  settings.get_string("Printer", "Name") == std::optional<std::string>("front desk") &&
                  !settings.get_string("Printer", "Missing"),
              "a setting is written and read back");
    ::DeleteFileA(path.c_str());
  } catch (const vantor::Error& error) {
    std::printf("cpp_host: %s\n", error.what());
    return 1;
  }
  std::printf("cpp_host: %s\n", failures == 0 ? "every step did what it should" : "some steps failed");
  return failures == 0 ? 0 : 1;
}
