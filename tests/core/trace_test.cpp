// The diagnostic trace as a host's debug-output listener reads it: switched on
// by VANTOR_TRACE, one line for each refusal whose reason the result alone
// does not give. Every case runs in a process of its own, so each reads the
// switch afresh.
#include <windows.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/scoped_handle.h"
#include "exports/vantor.h"
#include "support/debug_output_reader.h"
#include "support/message_pump.h"

namespace {

constexpr DWORD kLineWaitMs = 5000;
constexpr DWORD kWorkerStopWaitMs = 30000;  // the library's stop wait for a worker
constexpr DWORD kBlockPastStopWaitMs = kWorkerStopWaitMs + 3000;
constexpr UINT kBlock = WM_USER + 1;

std::string TempPath(const std::string& name) {
  char temp[MAX_PATH];
  const DWORD length = ::GetTempPathA(MAX_PATH, temp);
  return std::string(temp, length) + "vantor-trace-" + std::to_string(::GetCurrentProcessId()) + "-" + name;
}

class TraceLines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(::SetEnvironmentVariableA("VANTOR_TRACE", "1"));
    reader_ = std::make_unique<vantor::support::DebugOutputReader>();
    ASSERT_TRUE(reader_->Valid()) << "another debug-output reader holds the shared buffer";
  }

  // The one line that contains `text`; fails the case when none came.
  std::string LineWith(const std::string& text) {
    const std::string line = reader_->WaitFor(text, kLineWaitMs);
    EXPECT_FALSE(line.empty()) << "no trace line with: " << text;
    return line;
  }

  std::unique_ptr<vantor::support::DebugOutputReader> reader_;
};

// ---- Profile writes that give 0 --------------------------------------------

TEST_F(TraceLines, AWriteThatGivesZeroNamesTheFileAndTheLastErrorItLeaves) {
  const std::string path = TempPath("missing-folder") + "\\settings.ini";
  ASSERT_EQ(VantorWritePrivateProfileString("Printer", "Name", "Front desk", path.c_str()), 0);
  const DWORD error = ::GetLastError();
  const std::string line =
      LineWith("VantorWritePrivateProfileString of [Printer] Name to \"" + path + "\" gave 0: error ");
  EXPECT_NE(line.find(": error " + std::to_string(error) + " ("), std::string::npos)
      << "the line's error is not the one the write left (" << error << "): " << line;
  EXPECT_EQ(line.rfind("Vantor: ", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
}

TEST_F(TraceLines, WritesRefusedBeforeTheFileSayWhy) {
  const std::string path = TempPath("refused.ini");
  const char block[4] = {1, 2, 3, 4};
  struct Case {
    int32_t result;
    std::string expected;
  } cases[] = {
      {VantorWritePrivateProfileString("", "Name", "x", path.c_str()),
       "VantorWritePrivateProfileString of [] Name to \"" + path + "\" gave 0: a null or empty section"},
      {VantorWritePrivateProfileStruct("Printer", nullptr, block, sizeof block, path.c_str()),
       "VantorWritePrivateProfileStruct of [Printer] (null) to \"" + path + "\" gave 0: a null or empty"},
      {VantorWritePrivateProfileStruct("Printer", "Block", block, sizeof block, "NUL"),
       "VantorWritePrivateProfileStruct of [Printer] Block to \"NUL\" gave 0: the path names a device"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0) << c.expected;
    LineWith(c.expected);
  }
}

// ---- Marshalled calls --------------------------------------------------------

void VANTOR_API Nothing(uintptr_t, uintptr_t) {}
void VANTOR_API RunNothing(void*) {}

TEST_F(TraceLines, CallsRefusedForWantOfAContextNameTheExport) {
  constexpr uint32_t kUnboundInstance = 0x7A11CE;
  EXPECT_EQ(VantorYieldToMain(Nothing, 0, 0), VANTOR_ERROR) << "not started";
  EXPECT_EQ(VantorChangeContext(::GetCurrentThreadId(), Nothing, 0, 0), VANTOR_ERROR) << "no context";
  EXPECT_EQ(VantorChangeContextByInstance(kUnboundInstance, Nothing, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorYieldToMainEx(RunNothing, nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(VantorChangeContextEx(::GetCurrentThreadId(), RunNothing, nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(VantorChangeContextByInstanceEx(kUnboundInstance, RunNothing, nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(VantorYieldEx(RunNothing, nullptr, nullptr), VANTOR_ERROR);
  for (const char* name :
       {"VantorYieldToMain", "VantorChangeContext", "VantorChangeContextByInstance", "VantorYieldToMainEx",
        "VantorChangeContextEx", "VantorChangeContextByInstanceEx", "VantorYieldEx"}) {
    LineWith(std::string("Vantor: ") + name + " refused a call: no such context");
  }
}

TEST_F(TraceLines, ACallToNoCodeIsReportedWhenItIsDropped) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  void* page = ::VirtualAlloc(nullptr, 1, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(page, nullptr);
  // Accepted, since the post succeeds; the context drops it when it comes to run it.
  ASSERT_EQ(VantorYield(reinterpret_cast<VantorContextCallProc>(page), 0, 0), VANTOR_OK);
  char address[32];
  std::snprintf(address, sizeof address, "%p", page);
  const std::string expected = std::string("a marshalled call to ") + address + " was dropped";
  std::string line;
  EXPECT_TRUE(vantor::support::PumpMessagesUntil(
      [&] {
        line = reader_->WaitFor(expected, 0);
        return !line.empty();
      },
      kLineWaitMs, 10))
      << "no trace line with: " << expected;
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  ::VirtualFree(page, 0, MEM_RELEASE);
}

// ---- Plug-ins ----------------------------------------------------------------

TEST_F(TraceLines, APlugInTheSystemWouldNotLoadGivesTheSystemsError) {
  const std::string notALibrary = TempPath("text.vpi");
  std::ofstream(notALibrary) << "not a library\n";
  const std::string missing = TempPath("missing.vpi");
  for (const std::string& path : {notALibrary, missing}) {
    PlugInFindData search = {};
    lstrcpynA(search.filePath, path.c_str(), sizeof search.filePath);
    EXPECT_EQ(VantorLoadPlugIn(&search, 0, nullptr, nullptr), VANTOR_ERROR) << path;
    const std::string line = LineWith("VantorLoadPlugIn: the system did not load \"" + path + "\": error ");
    EXPECT_NE(line.find(" ("), std::string::npos) << "no system text: " << line;
  }
  ::DeleteFileA(notALibrary.c_str());
}

// ---- Worker destroy ------------------------------------------------------------

std::atomic<bool> Blocked{false};
// Set once the destroy has given up; until then the handler blocks.
const vantor::ScopedHandle DestroyReturned(::CreateEventA(nullptr, TRUE, FALSE, nullptr));

LRESULT VANTOR_API BlockingHandler(HWND, UINT message, WPARAM, LPARAM) {
  if (message != kBlock) return 0;
  Blocked = true;
  ::WaitForSingleObject(DestroyReturned.Get(), kBlockPastStopWaitMs);
  return 1;
}

TEST_F(TraceLines, ADestroyThatTimesOutSaysTheWorkerGoesOn) {
  uint32_t worker = 0;
  HWND window = nullptr;
  ASSERT_EQ(VantorThreadCreate(&worker, &window, BlockingHandler), VANTOR_OK);
  vantor::ScopedHandle thread(::OpenThread(SYNCHRONIZE, FALSE, worker));
  ASSERT_TRUE(thread.IsValid());
  ASSERT_EQ(VantorPostMessage(worker, kBlock, 0, 0), VANTOR_OK);
  ASSERT_TRUE(vantor::support::PumpMessagesUntil([] { return Blocked.load(); }, kLineWaitMs, 10));
  EXPECT_EQ(VantorThreadDestroy(worker), VANTOR_ERROR_TIMEOUT);
  ::SetEvent(DestroyReturned.Get());
  LineWith("VantorThreadDestroy: worker " + std::to_string(worker) + " did not end within " +
           std::to_string(kWorkerStopWaitMs) + " ms");
  EXPECT_EQ(::WaitForSingleObject(thread.Get(), kBlockPastStopWaitMs), WAIT_OBJECT_0);
}

// ---- Off ---------------------------------------------------------------------

TEST(TraceOff, VantorTraceZeroKeepsTheLibrarySilent) {
  ASSERT_TRUE(::SetEnvironmentVariableA("VANTOR_TRACE", "0"));
  vantor::support::DebugOutputReader reader;
  ASSERT_TRUE(reader.Valid());
  // A line of the test's own shows that the reader reads.
  ::OutputDebugStringA("trace test: reader ready\n");
  ASSERT_FALSE(reader.WaitFor("reader ready", kLineWaitMs).empty());
  EXPECT_EQ(VantorWritePrivateProfileString("", "Name", "x", "x.ini"), 0);
  EXPECT_EQ(VantorYieldToMain(Nothing, 0, 0), VANTOR_ERROR);
  ::OutputDebugStringA("trace test: done\n");
  ASSERT_FALSE(reader.WaitFor("done", kLineWaitMs).empty());
  for (const std::string& line : reader.Lines())
    EXPECT_EQ(line.rfind("Vantor: ", 0), std::string::npos) << line;
}

}  // namespace
