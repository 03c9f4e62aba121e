// System exports: version, tick count and sleep.
#include "core/system.h"

#include "exports/vantor.h"

namespace {

constexpr DWORD kOsVersionInfoSize = sizeof(OSVERSIONINFOA);  // 148
// Five 4-byte DWORDs (20) and the 128-byte service pack text make 148.
static_assert(kOsVersionInfoSize == 148, "OSVERSIONINFOA is 148 bytes");

}  // namespace

extern "C" {

VantorResult VANTOR_API VantorGetOsVersion(uint32_t* platformIdOut, uint32_t* majorOut,
                                           uint32_t* minorOut) noexcept {
  // All three are checked before the first write, so one null leaves the other two untouched.
  if (platformIdOut == nullptr || majorOut == nullptr || minorOut == nullptr) return VANTOR_ERROR;
  *platformIdOut = 0;
  *majorOut = 0;
  *minorOut = 0;
  OSVERSIONINFOA info = {};
  // GetVersionExA fails unless the record states its own size first.
  info.dwOSVersionInfoSize = kOsVersionInfoSize;
  if (!::GetVersionExA(&info)) return VANTOR_ERROR;
  *platformIdOut = info.dwPlatformId;
  *majorOut = info.dwMajorVersion;
  *minorOut = info.dwMinorVersion;
  return VANTOR_OK;
}

// Counter values 0 and 1 both come out as 1, so an interval measured from the wrap can be 1 ms
// short.
uint32_t VANTOR_API VantorGetTickCount(void) noexcept { return vantor::NonZeroTick(::GetTickCount()); }

void VANTOR_API VantorSleep(uint32_t milliseconds) noexcept {
  // Sleep(0) would yield the time slice; 0xFFFFFFFF is INFINITE and never returns.
  if (milliseconds == 0) return;
  ::Sleep(milliseconds);
}

}  // extern "C"
