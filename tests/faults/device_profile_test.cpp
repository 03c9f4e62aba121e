// Profile paths that name devices, with COM1 an idle serial port that never
// delivers a byte (run_with_serial_fifo.sh sets it up): every profile call
// returns within 5 s, reads give the default, writes give 0. Not discovered
// like the other tests: it needs its port made first.
#include <windows.h>

#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"

namespace {

constexpr DWORD kLongestCallMilliseconds = 5000;
constexpr char kDefault[] = "dflt";
constexpr int32_t kDefaultNumber = -7;
constexpr size_t kOut = 64;

// One call on a thread of its own, with what it gives kept on the heap: a
// call that never returns keeps its record, and the test goes on.
struct PendingCall {
  std::function<void(PendingCall&)> call;
  int32_t result = 0;
  char out[kOut] = {};
};

DWORD WINAPI RunPendingCall(void* parameter) {
  auto* pending = static_cast<PendingCall*>(parameter);
  pending->call(*pending);
  return 0;
}

// The finished call, or null when it did not return in time.
PendingCall* RunInTime(std::function<void(PendingCall&)> call) {
  auto* pending = new PendingCall{std::move(call)};
  HANDLE thread = ::CreateThread(nullptr, 0, RunPendingCall, pending, 0, nullptr);
  if (thread == nullptr) {
    delete pending;
    return nullptr;
  }
  const bool finished = ::WaitForSingleObject(thread, kLongestCallMilliseconds) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  return finished ? pending : nullptr;
}

TEST(DeviceProfilePaths, EveryCallReturnsAtOnceAndNothingIsWritten) {
  const char* const paths[] = {"COM1", "aux.ini", "com1.dat",    "com1:",     "COM1.ini",
                               "NUL",  "CON",     "\\\\.\\COM1", "\\\\.\\NUL"};
  struct Call {
    const char* what;
    std::function<void(PendingCall&, const char*)> call;
    bool isWrite;
  };
  const Call calls[] = {
      {"string read",
       [](PendingCall& p, const char* path) {
         p.result = VantorGetPrivateProfileString("Printer", "Name", kDefault, p.out, kOut, path);
       },
       false},
      {"section list",
       [](PendingCall& p, const char* path) {
         p.result = VantorGetPrivateProfileString(nullptr, nullptr, kDefault, p.out, kOut, path);
       },
       false},
      {"integer read",
       [](PendingCall& p, const char* path) {
         p.result = VantorGetPrivateProfileInt("Printer", "Copies", kDefaultNumber, path);
       },
       false},
      {"string write",
       [](PendingCall& p, const char* path) {
         p.result = VantorWritePrivateProfileString("Printer", "Name", "x", path);
       },
       true},
      {"integer write",
       [](PendingCall& p, const char* path) {
         p.result = VantorWritePrivateProfileInt("Printer", "Copies", 3, path);
       },
       true},
      {"block read",
       [](PendingCall& p, const char* path) {
         p.result = VantorGetPrivateProfileStruct("Printer", "Block", p.out, 4, path);
         if (p.result == 0) strcpy(p.out, kDefault);
       },
       true},
      {"block write",
       [](PendingCall& p, const char* path) {
         p.result = VantorWritePrivateProfileStruct("Printer", "Block", "abcd", 4, path);
       },
       true},
      {"key removal",
       [](PendingCall& p, const char* path) {
         p.result = VantorWritePrivateProfileString("Printer", "Name", nullptr, path);
       },
       true},
  };
  for (const char* path : paths) {
    for (const Call& c : calls) {
      PendingCall* done = RunInTime([&c, path](PendingCall& p) { c.call(p, path); });
      ASSERT_NE(done, nullptr) << c.what << " of " << path << " did not return within 5 s";
      if (c.isWrite) {
        EXPECT_EQ(done->result, 0) << c.what << " of " << path;
      } else if (std::string(c.what) == "integer read") {
        EXPECT_EQ(done->result, kDefaultNumber) << path;
      } else {
        EXPECT_STREQ(done->out, kDefault) << c.what << " of " << path;
        // An unreadable file gives 0, a missing one the default's length.
        EXPECT_TRUE(done->result == 0 || done->result == 4)
            << c.what << " of " << path << ": " << done->result;
      }
      delete done;
    }
  }
}

// The idle port itself is there but cannot be read: 0, as for a locked file.
TEST(DeviceProfilePaths, TheIdlePortReadsAsAnUnreadableFile) {
  for (const char* path : {"COM1", "aux.ini", "com1:"}) {
    PendingCall* done = RunInTime([path](PendingCall& p) {
      p.result = VantorGetPrivateProfileString("Printer", "Name", kDefault, p.out, kOut, path);
    });
    ASSERT_NE(done, nullptr) << path;
    EXPECT_EQ(done->result, 0) << path;
    EXPECT_STREQ(done->out, kDefault) << path;
    delete done;
  }
}

}  // namespace
