// The exports under test, resolved by name from a loaded Vantor.dll, with
// the types the public header declares; a figure whose export is missing is
// reported as not measured.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor::bench {

using MessageHandlerProc = VantorMessageHandler;
using CallProc = VantorContextCallProc;
using TimerProc = VantorTimerCallback;

struct Library {
  HMODULE module = nullptr;

  decltype(&::VantorStartup) Startup = nullptr;
  decltype(&::VantorShutdown) Shutdown = nullptr;
  decltype(&::VantorThreadCreate) ThreadCreate = nullptr;
  decltype(&::VantorThreadDestroy) ThreadDestroy = nullptr;
  decltype(&::VantorSendMessage) SendMessage = nullptr;
  decltype(&::VantorChangeContext) ChangeContext = nullptr;
  decltype(&::VantorYieldToMain) YieldToMain = nullptr;
  decltype(&::VantorTimerStart) TimerStart = nullptr;
  decltype(&::VantorTimerStop) TimerStop = nullptr;

  decltype(&::VantorInitializeProfile) InitializeProfile = nullptr;
  decltype(&::VantorGetProfileString) GetProfileString = nullptr;
  decltype(&::VantorGetProfileInt) GetProfileInt = nullptr;
  decltype(&::VantorGetPrivateProfileString) GetPrivateProfileString = nullptr;
  decltype(&::VantorGetPrivateProfileInt) GetPrivateProfileInt = nullptr;
  decltype(&::VantorWritePrivateProfileString) WritePrivateProfileString = nullptr;
};

// Loads the DLL at `path` and resolves what it exports; false when the DLL
// itself cannot be loaded.
bool LoadLibraryUnderTest(const char* path, Library* library);

}  // namespace vantor::bench
