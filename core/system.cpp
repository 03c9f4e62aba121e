// The system's version, tick count and sleep as callers get them.
#include "core/system.h"

#include <windows.h>

namespace vantor {
namespace {

constexpr DWORD kOsVersionInfoSize = sizeof(OSVERSIONINFOA);  // 148
// Five 4-byte DWORDs (20) and the 128-byte service pack text make 148.
static_assert(kOsVersionInfoSize == 148, "OSVERSIONINFOA is 148 bytes");

}  // namespace

VantorResult GetOsVersion(uint32_t* platformIdOut, uint32_t* majorOut, uint32_t* minorOut) {
  *platformIdOut = 0;
  *majorOut = 0;
  *minorOut = 0;
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = kOsVersionInfoSize;
  if (!::GetVersionExA(&info)) return VANTOR_ERROR;
  *platformIdOut = info.dwPlatformId;
  *majorOut = info.dwMajorVersion;
  *minorOut = info.dwMinorVersion;
  return VANTOR_OK;
}

uint32_t TickCount() noexcept { return NonZeroTick(::GetTickCount()); }

void SleepFor(uint32_t milliseconds) noexcept {
  if (milliseconds == 0) return;
  ::Sleep(milliseconds);
}

}  // namespace vantor
