// A C++ host that uses the installed vantor.hpp: start-up, a worker with a
// capturing handler, a call there and back, and a profile value. It prints
// every failed check and exits 1 when there was one.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <vantor.hpp>

namespace {

// Check and the catch block both add to this, and main turns it into the exit code, so one failed
// check does not stop the later ones.
int failures = 0;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::printf("layer_host: check failed: %s\n", what);
  ++failures;
}

// Values from WM_APP up are left to applications, so no system message can be taken for this one.
constexpr UINT kDouble = WM_APP + 1;

}  // namespace

int main() {
  try {
    vantor::Library library;
    int handled = 0;
    // The handler keeps a reference to handled, and locals are destroyed in reverse order, so the
    // worker goes before both handled and the library.
    vantor::Worker worker([&handled](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      if (message != kDouble) return 0;
      ++handled;
      return static_cast<LRESULT>(wParam * 2);
    });
    // 21 travels as wParam and the handler returns 21 * 2, hence the 42 below.
    const vantor::SendResult doubled = worker.send(kDouble, 21, 0, std::chrono::seconds(1));
    Check(doubled && doubled.value == 42, "send with a result");
    Check(handled == 1, "the handler's capture");

    bool back = false;
    // The outer lambda runs on the worker and sends the inner one back here, where it runs only
    // while this thread dispatches messages. The loop below does that for up to 5 s.
    Check(worker.call([&back] { (void)vantor::call_main([&back] { back = true; }); }) == VANTOR_OK, "call");
    const DWORD start = ::GetTickCount();
    while (!back && ::GetTickCount() - start < 5000) {
      MSG message;
      while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
      ::Sleep(1);
    }
    Check(back, "the call back to the main thread ran");

    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "layer_host.ini";
    const vantor::Profile profile = vantor::Profile::file(path);
    Check(profile.write_int("Host", "Copies", 3) && profile.get_int("Host", "Copies", 0) == 3,
          "profile number");
    // A missing key gives an empty optional, which differs from a key whose value is empty.
    Check(!profile.get_string("Host", "Missing").has_value(), "a missing key");
    ::DeleteFileA(path.c_str());
  } catch (const vantor::Error& error) {
    // An exception skips the remaining checks, so it has to count as a failure itself.
    std::printf("layer_host: %s\n", error.what());
    ++failures;
  }
  if (failures == 0) std::printf("layer_host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
