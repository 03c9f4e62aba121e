// The DLL's version resource carries the header's version.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"

namespace {

constexpr unsigned kWordBits = 16;
constexpr DWORD kWordMask = 0xFFFF;

// The version information of the Vantor.dll beside this program, or none.
std::vector<char> VersionInfo() {
  char program[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string path(program, length);
  path.resize(path.find_last_of('\\') + 1);
  path += "Vantor.dll";
  DWORD ignored = 0;
  std::vector<char> data(::GetFileVersionInfoSizeA(path.c_str(), &ignored));
  if (data.empty() || !::GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
    return {};
  }
  return data;
}

std::string StringValue(std::vector<char>& data, const char* name) {
  char* value = nullptr;
  UINT size = 0;
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &size) ||
      value == nullptr) {
    return "(none)";
  }
  return value;
}

TEST(VersionResource, NumbersAndTextsAreTheHeaders) {
  std::vector<char> data = VersionInfo();
  ASSERT_FALSE(data.empty()) << "Vantor.dll has no version resource";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT size = 0;
  ASSERT_TRUE(::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &size) && info != nullptr);
  for (DWORD ms : {info->dwFileVersionMS, info->dwProductVersionMS}) {
    EXPECT_EQ(ms >> kWordBits, static_cast<DWORD>(VANTOR_VERSION_MAJOR));
    EXPECT_EQ(ms & kWordMask, static_cast<DWORD>(VANTOR_VERSION_MINOR));
  }
  for (DWORD ls : {info->dwFileVersionLS, info->dwProductVersionLS}) {
    EXPECT_EQ(ls >> kWordBits, static_cast<DWORD>(VANTOR_VERSION_PATCH));
    EXPECT_EQ(ls & kWordMask, 0u);
  }
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%d.%d.%d", VANTOR_VERSION_MAJOR, VANTOR_VERSION_MINOR,
                VANTOR_VERSION_PATCH);
  EXPECT_STREQ(VANTOR_VERSION_STRING, numbers);
  EXPECT_EQ(StringValue(data, "FileVersion"), VANTOR_VERSION_STRING);
  EXPECT_EQ(StringValue(data, "ProductVersion"), VANTOR_VERSION_STRING);
}

}  // namespace
