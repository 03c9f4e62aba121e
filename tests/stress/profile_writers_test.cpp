// Writers of one profile file in several threads and processes, beside hot
// readers in both: no write is lost, none fails, none waits past its bound,
// and a writer that dies holding the lock does not stop the next.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "profile/engine/write_lock.h"
#include "support/temp_directory.h"
#include "tests/profile/support/scrambled_profile.h"
#include "tests/stress/profile_writers.h"

namespace {

using vantor::support::TempDirectory;
using writer_test::kSection;

constexpr int kThreads = 4;
constexpr int kProcesses = 4;
constexpr int kKeysPerWriter = 25;
constexpr int kHotWrites = 40;
// Two of each, so that at no moment is the file free of readers.
constexpr int kHotReaders = 2;
constexpr DWORD kChildMilliseconds = 120000;
constexpr uint32_t kOut = 512;

std::string ChildProgram() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program = path;
  return program.substr(0, program.find_last_of('\\') + 1) + "profile_writer_child.exe";
}

std::string UniqueEventName(const char* purpose) {
  static std::atomic<int> counter{0};
  return "Local\\VantorWriterTest." + std::to_string(::GetCurrentProcessId()) + "." + purpose + "." +
         std::to_string(counter++);
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The helper program with `arguments`; killed if the test ends before it.
class Child {
 public:
  explicit Child(const std::string& arguments) {
    std::string command = "\"" + ChildProgram() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info)) {
      ::CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Child() {
    if (process_ == nullptr) return;
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
    ::CloseHandle(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return process_ != nullptr; }
  HANDLE Process() const { return process_; }

  // The exit code, or -1 when it did not end in time.
  long Wait() const {
    if (::WaitForSingleObject(process_, kChildMilliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  void Kill() const {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, kChildMilliseconds);
  }

 private:
  HANDLE process_ = nullptr;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

int WriteKeys(const std::string& path, int writer) {
  int failed = 0;
  for (int i = 0; i < kKeysPerWriter; ++i) {
    const std::string key = writer_test::Key(writer, i);
    const std::string value = writer_test::Value(writer, i);
    if (VantorWritePrivateProfileString(kSection, key.c_str(), value.c_str(), path.c_str()) != 1) ++failed;
  }
  return failed;
}

TEST(ProfileWriters, ThreadsAndProcessesWritingDistinctKeysLoseNone) {
  TempDirectory directory;
  const std::string path = directory.Path("writers.ini");
  std::vector<std::unique_ptr<Child>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<Child>("write " + Quoted(path) + " " + std::to_string(kThreads + p) +
                                               " " + std::to_string(kKeysPerWriter)));
    ASSERT_TRUE(children.back()->Started()) << ChildProgram();
  }
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { failed += WriteKeys(path, t); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0) << "writes in this process that returned 0";
  for (size_t p = 0; p < children.size(); ++p) EXPECT_EQ(children[p]->Wait(), 0) << "child " << p;

  int lost = 0;
  for (int w = 0; w < kThreads + kProcesses; ++w) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      char out[kOut];
      VantorGetPrivateProfileString(kSection, writer_test::Key(w, i).c_str(), "", out, sizeof out,
                                    path.c_str());
      if (out != writer_test::Value(w, i)) ++lost;
    }
  }
  EXPECT_EQ(lost, 0) << "of " << (kThreads + kProcesses) * kKeysPerWriter << " keys";
}

// Readers that never pause, in this process and in others: every write
// still returns 1 within the bound, and no reader sees a partial file.
TEST(ProfileWriters, WritesSucceedBesideHotReadersOfThisAndAnotherProcess) {
  TempDirectory directory;
  const std::string path = directory.Path("hot.ini");
  ASSERT_EQ(VantorWritePrivateProfileString(kSection, writer_test::kHotKey, writer_test::HotValue(0).c_str(),
                                            path.c_str()),
            1);
  const std::string readyName = UniqueEventName("ready");
  const std::string stopName = UniqueEventName("stop");
  Handle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  Handle stop(::CreateEventA(nullptr, TRUE, FALSE, stopName.c_str()));
  ASSERT_NE(ready.Get(), nullptr);
  ASSERT_NE(stop.Get(), nullptr);
  std::vector<std::unique_ptr<Child>> readers;
  for (int r = 0; r < kHotReaders; ++r) {
    readers.push_back(std::make_unique<Child>("read " + Quoted(path) + " " + readyName + " " + stopName));
    ASSERT_TRUE(readers.back()->Started()) << ChildProgram();
  }
  ASSERT_EQ(::WaitForSingleObject(ready.Get(), kChildMilliseconds), WAIT_OBJECT_0);

  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, torn{0};
  std::vector<std::thread> localReaders;
  for (int r = 0; r < kHotReaders; ++r) {
    localReaders.emplace_back([&] {
      char out[kOut];
      while (!done) {
        VantorGetPrivateProfileString(kSection, writer_test::kHotKey, "", out, sizeof out, path.c_str());
        if (!writer_test::IsHotValue(out)) ++torn;
        ++reads;
      }
    });
  }
  int failed = 0;
  double longestMs = 0;
  for (int i = 1; i <= kHotWrites; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (VantorWritePrivateProfileString(kSection, writer_test::kHotKey, writer_test::HotValue(i).c_str(),
                                        path.c_str()) != 1) {
      ++failed;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > longestMs) longestMs = ms;
  }
  done = true;
  for (std::thread& localReader : localReaders) localReader.join();
  ::SetEvent(stop.Get());
  for (const auto& reader : readers)
    EXPECT_EQ(reader->Wait(), 0) << "another process's reads that saw a partial file";
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_LT(longestMs, static_cast<double>(vantor::kWriteLockWaitMilliseconds));
  printf("%d writes, longest %.1f ms; %ld reads in this process\n", kHotWrites, longestMs, reads.load());
}

TEST(ProfileWriters, WriterKilledHoldingTheLockDoesNotStopTheNext) {
  TempDirectory directory;
  const std::string path = directory.Path("killed.ini");
  ASSERT_EQ(VantorWritePrivateProfileString(kSection, "k", "old", path.c_str()), 1);
  const std::string readyName = UniqueEventName("held");
  Handle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  ASSERT_NE(ready.Get(), nullptr);
  Child holder("hold " + Quoted(path) + " " + readyName);
  ASSERT_TRUE(holder.Started()) << ChildProgram();
  ASSERT_EQ(::WaitForSingleObject(ready.Get(), kChildMilliseconds), WAIT_OBJECT_0);
  holder.Kill();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VantorWritePrivateProfileString(kSection, "k", "new", path.c_str()), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(vantor::kWriteLockWaitMilliseconds / 2));
  char out[kOut];
  VantorGetPrivateProfileString(kSection, "k", "", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, "new");
}

}  // namespace
