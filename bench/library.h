// The exports under test, resolved by name from a loaded Vantor.dll, so that
// the benchmarks build and run whatever the library already offers: a figure
// whose export is missing is reported as not measured.
#pragma once

#include <windows.h>

#include <stdint.h>

namespace vantor::bench {

using MessageHandlerProc = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using CallProc = void(WINAPI*)(uint32_t first, uint32_t second);
using TimerProc = void(WINAPI*)(uint32_t timerId, uint32_t userValue);

struct Library {
  HMODULE module = nullptr;

  uint32_t(WINAPI* Startup)() = nullptr;
  uint32_t(WINAPI* Shutdown)() = nullptr;
  uint32_t(WINAPI* ThreadCreate)(uint32_t* threadIdOut, HWND* windowOut,
                                 MessageHandlerProc handler) = nullptr;
  uint32_t(WINAPI* ThreadDestroy)(uint32_t threadId) = nullptr;
  uint32_t(WINAPI* SendMessage)(uint32_t threadId, uint32_t message, uint32_t wParam,
                                uint32_t lParam) = nullptr;
  uint32_t(WINAPI* ChangeContext)(uint32_t threadId, CallProc function, uint32_t first,
                                  uint32_t second) = nullptr;
  uint32_t(WINAPI* YieldToMain)(CallProc function, uint32_t first, uint32_t second) = nullptr;
  uint32_t(WINAPI* TimerStart)(uint32_t* timerIdOut, uint32_t interval, TimerProc callback,
                               uint32_t userValue) = nullptr;
  uint32_t(WINAPI* TimerStop)(uint32_t timerId) = nullptr;

  int32_t(WINAPI* InitializeProfile)(HMODULE module) = nullptr;
  int32_t(WINAPI* GetProfileString)(const char* section, const char* key,
                                    const char* defaultValue, char* out, uint32_t size) = nullptr;
  int32_t(WINAPI* GetProfileInt)(const char* section, const char* key,
                                 int32_t defaultValue) = nullptr;
  int32_t(WINAPI* GetPrivateProfileString)(const char* section, const char* key,
                                           const char* defaultValue, char* out, uint32_t size,
                                           const char* path) = nullptr;
  int32_t(WINAPI* GetPrivateProfileInt)(const char* section, const char* key,
                                        int32_t defaultValue, const char* path) = nullptr;
  int32_t(WINAPI* WritePrivateProfileString)(const char* section, const char* key,
                                             const char* value, const char* path) = nullptr;
};

// Loads the DLL at `path` and resolves what it exports; false when the DLL
// itself cannot be loaded.
bool LoadLibraryUnderTest(const char* path, Library* library);

}  // namespace vantor::bench
