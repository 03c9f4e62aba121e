// The exports of the profile family. Each calls the profile function that
// does the work under the export guard: nothing the engine or a reader throws
// (their strings may fail to allocate) crosses the interface, and the export
// then ends as a read or write that found or saved nothing. The profile's own
// rules for names, paths and buffers are the service's (profile_functions.h).
// The writers pass the export's name for the trace.
#include <windows.h>

#include "core/export_guard.h"
#include "exports/vantor.h"
#include "profile/profile_functions.h"
#include "profile/profile_location.h"

using vantor::GuardExport;

extern "C" {

// ---- Location ----------------------------------------------------------------

int32_t VANTOR_API VantorInitializeProfile(HMODULE module) noexcept {
  GuardExport([&] { vantor::LocateProfile(module); });
  return 1;
}

int32_t VANTOR_API VantorPrivateIntializeProfile(const char* fileName, char* pathOut,
                                                 int32_t pathOutSize) noexcept {
  if (pathOut == nullptr || pathOutSize <= 0) return 1;
  GuardExport([&] { vantor::LocatePrivateProfile(fileName, pathOut, static_cast<size_t>(pathOutSize)); });
  return 1;
}

// ---- The library's own profile -------------------------------------------------

int32_t VANTOR_API VantorWriteProfileInt(const char* section, const char* key, int32_t value) noexcept {
  return GuardExport(int32_t{0},
                     [&, name = __func__] { return vantor::WriteOwnInt(section, key, value, name); });
}

int32_t VANTOR_API VantorWriteProfileString(const char* section, const char* key,
                                            const char* value) noexcept {
  return GuardExport(int32_t{0},
                     [&, name = __func__] { return vantor::WriteOwnString(section, key, value, name); });
}

int32_t VANTOR_API VantorGetProfileInt(const char* section, const char* key, int32_t defaultValue) noexcept {
  return GuardExport(defaultValue, [&] { return vantor::ReadOwnInt(section, key, defaultValue); });
}

int32_t VANTOR_API VantorGetProfileString(const char* section, const char* key, const char* defaultValue,
                                          char* out, uint32_t size) noexcept {
  return GuardExport(int32_t{0},
                     [&] { return vantor::ReadOwnString(section, key, defaultValue, out, size); });
}

int32_t VANTOR_API VantorGetProfileIntEx(const char* sectionBase, int32_t number, const char* key,
                                         int32_t defaultValue) noexcept {
  return GuardExport(defaultValue, [&] {
    return vantor::ReadOwnNumberedSectionInt(sectionBase, number, key, defaultValue);
  });
}

int32_t VANTOR_API VantorGetProfileStringEx(const char* sectionBase, int32_t number, const char* key,
                                            const char* defaultValue, char* out, uint32_t size) noexcept {
  return GuardExport(int32_t{0}, [&] {
    return vantor::ReadOwnNumberedSectionString(sectionBase, number, key, defaultValue, out, size);
  });
}

// ---- Caller-named files ----------------------------------------------------------

int32_t VANTOR_API VantorGetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                                              const char* path) noexcept {
  return GuardExport(defaultValue, [&] { return vantor::ReadPrivateInt(section, key, defaultValue, path); });
}

int32_t VANTOR_API VantorGetPrivateProfileString(const char* section, const char* key,
                                                 const char* defaultValue, char* out, uint32_t size,
                                                 const char* path) noexcept {
  return GuardExport(int32_t{0},
                     [&] { return vantor::ReadPrivateString(section, key, defaultValue, out, size, path); });
}

int32_t VANTOR_API VantorGetPrivateProfileIntCf(const char* section, const char* keyBase, int32_t number,
                                                int32_t defaultValue, const char* path) noexcept {
  return GuardExport(defaultValue, [&] {
    return vantor::ReadPrivateNumberedKeyInt(section, keyBase, number, defaultValue, path);
  });
}

int32_t VANTOR_API VantorGetPrivateProfileStringCf(const char* section, const char* keyBase, int32_t number,
                                                   const char* defaultValue, char* out, uint32_t size,
                                                   const char* path) noexcept {
  return GuardExport(int32_t{0}, [&] {
    return vantor::ReadPrivateNumberedKeyString(section, keyBase, number, defaultValue, out, size, path);
  });
}

int32_t VANTOR_API VantorWritePrivateProfileString(const char* section, const char* key, const char* value,
                                                   const char* path) noexcept {
  return GuardExport(int32_t{0}, [&, name = __func__] {
    return vantor::WritePrivateString(section, key, value, path, name);
  });
}

int32_t VANTOR_API VantorWritePrivateProfileInt(const char* section, const char* key, int32_t value,
                                                const char* path) noexcept {
  return GuardExport(
      int32_t{0}, [&, name = __func__] { return vantor::WritePrivateInt(section, key, value, path, name); });
}

int32_t VANTOR_API VantorGetPrivateProfileStruct(const char* section, const char* key, void* data,
                                                 uint32_t dataSize, const char* path) noexcept {
  return GuardExport(int32_t{0},
                     [&] { return vantor::ReadPrivateBlock(section, key, data, dataSize, path); });
}

int32_t VANTOR_API VantorWritePrivateProfileStruct(const char* section, const char* key, const void* data,
                                                   uint32_t dataSize, const char* path) noexcept {
  return GuardExport(int32_t{0}, [&, name = __func__] {
    return vantor::WritePrivateBlock(section, key, data, dataSize, path, name);
  });
}

}  // extern "C"
