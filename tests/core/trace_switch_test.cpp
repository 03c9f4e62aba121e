// The trace's switch: the environment variable VANTOR_TRACE, else the
// registry value "Trace", read once per process. Each case is a process of
// its own (the switch is read once); the registry key is the one the profile
// location tests share, held under their mutex.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "core/scoped_handle.h"
#include "core/trace.h"

namespace {

enum class Registry { kNone, kZero, kOne, kTextOne };

struct SwitchCase {
  const char* name;
  const char* variable;  // null: not set
  Registry registry;
  bool on;
};

const SwitchCase kCases[] = {
    {"NeitherSet", nullptr, Registry::kNone, false},
    {"VariableOne", "1", Registry::kNone, true},
    {"VariableAnyOtherText", "yes", Registry::kNone, true},
    {"VariableZero", "0", Registry::kNone, false},
    {"VariableZeroOverRegistryOne", "0", Registry::kOne, false},
    {"VariableOneOverRegistryZero", "1", Registry::kZero, true},
    {"RegistryOne", nullptr, Registry::kOne, true},
    {"RegistryZero", nullptr, Registry::kZero, false},
    {"RegistryTextIsNoSwitch", nullptr, Registry::kTextOne, false},
};

class TraceSwitch : public ::testing::TestWithParam<SwitchCase> {
 protected:
  void SetUp() override {
    mutex_.Reset(::CreateMutexA(nullptr, FALSE, "vantor-profile-test-registry"));
    ASSERT_EQ(::WaitForSingleObject(mutex_.Get(), INFINITE), WAIT_OBJECT_0);
  }

  void TearDown() override {
    vantor::ScopedRegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, vantor::kTraceKey, 0, KEY_SET_VALUE, key.Receive()) ==
        ERROR_SUCCESS) {
      ::RegDeleteValueA(key.Get(), vantor::kTraceValueName);
    }
    ::ReleaseMutex(mutex_.Get());
  }

  static void SetRegistry(Registry registry) {
    vantor::ScopedRegKey key;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, vantor::kTraceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.Receive(), nullptr),
              ERROR_SUCCESS);
    const DWORD number = registry == Registry::kOne ? 1 : 0;
    LONG set = ERROR_SUCCESS;
    switch (registry) {
      case Registry::kNone:
        ::RegDeleteValueA(key.Get(), vantor::kTraceValueName);
        break;
      case Registry::kZero:
      case Registry::kOne:
        set = ::RegSetValueExA(key.Get(), vantor::kTraceValueName, 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&number), sizeof number);
        break;
      case Registry::kTextOne:
        set = ::RegSetValueExA(key.Get(), vantor::kTraceValueName, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>("1"), 2);
        break;
    }
    ASSERT_EQ(set, ERROR_SUCCESS);
  }

  vantor::ScopedHandle mutex_;
};

TEST_P(TraceSwitch, IsReadFromTheEnvironmentElseTheRegistry) {
  const SwitchCase& c = GetParam();
  ASSERT_TRUE(::SetEnvironmentVariableA(vantor::kTraceVariable, c.variable));
  SetRegistry(c.registry);
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(vantor::TraceEnabled(), c.on);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
      << "the switch's read keeps the last error";
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceSwitch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& param) { return param.param.name; });

TEST(TraceSwitchOnce, AChangeAfterTheFirstReadHasNoEffect) {
  ASSERT_TRUE(::SetEnvironmentVariableA(vantor::kTraceVariable, "0"));
  EXPECT_FALSE(vantor::TraceEnabled());
  ASSERT_TRUE(::SetEnvironmentVariableA(vantor::kTraceVariable, "1"));
  EXPECT_FALSE(vantor::TraceEnabled()) << "read once per process";
}

}  // namespace
