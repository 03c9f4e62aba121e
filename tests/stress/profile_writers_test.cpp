// Writers of one profile file in several threads and processes, beside hot
// readers in both: no write is lost, none fails, none waits past its bound,
// and a writer that dies holding the lock does not stop the next.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "profile/engine/write/write_lock.h"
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
// The most one save or read may take when nothing stale slows it: half the
// wait a dead or stale holder would cost (the lock's 10 s bound), far above
// a flushed save on a loaded machine's busy disk.
constexpr std::chrono::milliseconds kPrompt{vantor::kWriteLockWaitMilliseconds / 2};

std::chrono::steady_clock::duration Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start;
}

// Keeps this executable's directory, backslash included, and appends the child's name:
// C:\out\tests.exe gives C:\out\profile_writer_child.exe. Without a backslash, npos + 1 wraps to 0
// and the bare name is left.
std::string ChildProgram() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program = path;
  return program.substr(0, program.find_last_of('\\') + 1) + "profile_writer_child.exe";
}

// The process id separates concurrent test runs and the counter separates calls within one. The
// name must stay free of spaces, because it goes unquoted into a child's command line.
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
    // The program path is quoted because CreateProcessA gets no separate application name and
    // would otherwise split a path at its spaces.
    std::string command = "\"" + ChildProgram() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // On failure process_ stays null, so callers must check started() before they wait or kill.
    if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info)) {
      ::CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Child() {
    if (process_ == nullptr) return;
    // A zero timeout only polls: WAIT_TIMEOUT means the child is still running.
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
    ::CloseHandle(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return process_ != nullptr; }
  HANDLE Process() const { return process_; }

  // The exit code, or -1 when it did not end in time.
  long Wait() const {
    // For a child that writes or reads, the code is its count of failures capped at 99; 100 means
    // that it could not begin.
    if (::WaitForSingleObject(process_, kChildMilliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  // TerminateProcess only requests the end, so the wait is what ensures the process is gone when
  // this returns.
  void Kill() const {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, kChildMilliseconds);
  }

 private:
  HANDLE process_ = nullptr;
};

// Adds quotes but escapes nothing, so the text must hold no quote and must not end in a backslash.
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

// The same file through two spellings that no text comparison joins: the
// short (8.3) name of its directory and the long one. Each round two
// processes write one key each to a file that is not there yet, set off at
// once: the one that finds the name taken writes again under the lock of
// the file the other made.
TEST(ProfileWriters, TwoSpellingsOfANewFileLoseNoKey) {
  constexpr int kRounds = 12;
  TempDirectory directory;
  int lost = 0, failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string longDirectory = directory.Path("a directory of a long name " + std::to_string(round));
    ASSERT_TRUE(::CreateDirectoryA(longDirectory.c_str(), nullptr));
    char shortDirectory[MAX_PATH];
    ASSERT_NE(::GetShortPathNameA(longDirectory.c_str(), shortDirectory, MAX_PATH), 0u);
    ASSERT_STRNE(shortDirectory, longDirectory.c_str());
    const std::string spellings[2] = {longDirectory + "\\p.ini", std::string(shortDirectory) + "\\p.ini"};
    const std::string goName = UniqueEventName("go");
    Handle go(::CreateEventA(nullptr, TRUE, FALSE, goName.c_str()));
    std::unique_ptr<Child> writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = std::make_unique<Child>("write-at " + goName + " " + Quoted(spellings[w]) + " " +
                                           std::to_string(w) + " 1");
      ASSERT_TRUE(writers[w]->Started());
    }
    ::Sleep(300);  // both wait on the event
    ::SetEvent(go.Get());
    for (const auto& writer : writers) failed += writer->Wait() != 0 ? 1 : 0;
    for (int w = 0; w < 2; ++w) {
      char out[kOut];
      VantorGetPrivateProfileString(kSection, writer_test::Key(w, 0).c_str(), "", out, sizeof out,
                                    spellings[0].c_str());
      if (out != writer_test::Value(w, 0)) ++lost;
    }
  }
  EXPECT_EQ(failed, 0) << "writes that returned 0";
  EXPECT_EQ(lost, 0) << "of " << 2 * kRounds << " keys";
}

// One file under two hard-linked names, written through both by two
// processes: the lock belongs to the file, so no key is lost and the file
// keeps both names.
TEST(ProfileWriters, HardLinkedNamesShareTheLock) {
  TempDirectory directory;
  const std::string first = directory.Path("first.ini");
  const std::string second = directory.Path("second.ini");
  ASSERT_EQ(VantorWritePrivateProfileString(kSection, "start", "1", first.c_str()), 1);
  ASSERT_TRUE(::CreateHardLinkA(second.c_str(), first.c_str(), nullptr));
  Child one("write " + Quoted(first) + " 0 " + std::to_string(kKeysPerWriter));
  Child two("write " + Quoted(second) + " 1 " + std::to_string(kKeysPerWriter));
  ASSERT_TRUE(one.Started() && two.Started());
  EXPECT_EQ(one.Wait(), 0) << "writes through the first name that returned 0";
  EXPECT_EQ(two.Wait(), 0) << "writes through the second name that returned 0";
  Child check("check " + Quoted(second) + " 2 " + std::to_string(kKeysPerWriter));
  EXPECT_EQ(check.Wait(), 0) << "keys missing";
  WIN32_FILE_ATTRIBUTE_DATA a, b;
  ASSERT_TRUE(::GetFileAttributesExA(first.c_str(), GetFileExInfoStandard, &a));
  ASSERT_TRUE(::GetFileAttributesExA(second.c_str(), GetFileExInfoStandard, &b));
  EXPECT_EQ(a.nFileSizeLow, b.nFileSizeLow) << "the names split";
}

// Blocks of bytes go through the same engine and lock as strings: string
// writes in another process beside block writes here lose nothing.
TEST(ProfileWriters, StringAndBlockWritersLoseNothing) {
  constexpr int kBlockThreads = 2;
  constexpr int kWrites = 100;
  TempDirectory directory;
  const std::string path = directory.Path("mixed.ini");
  ASSERT_EQ(VantorWritePrivateProfileString(kSection, "start", "1", path.c_str()), 1);
  Child strings0("write " + Quoted(path) + " 0 " + std::to_string(kWrites));
  Child strings1("write " + Quoted(path) + " 1 " + std::to_string(kWrites));
  ASSERT_TRUE(strings0.Started() && strings1.Started());
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kBlockThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        const uint32_t block[2] = {static_cast<uint32_t>(i), static_cast<uint32_t>(t)};
        const std::string key = "block" + std::to_string(t) + "-" + std::to_string(i);
        if (VantorWritePrivateProfileStruct(kSection, key.c_str(), block, sizeof block, path.c_str()) == 0)
          ++failed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0) << "block writes that returned 0";
  EXPECT_EQ(strings0.Wait(), 0) << "string writes that returned 0";
  EXPECT_EQ(strings1.Wait(), 0) << "string writes that returned 0";
  Child check("check " + Quoted(path) + " 2 " + std::to_string(kWrites));
  EXPECT_EQ(check.Wait(), 0) << "string keys missing";
  int lost = 0;
  for (int t = 0; t < kBlockThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      uint32_t block[2] = {};
      const std::string key = "block" + std::to_string(t) + "-" + std::to_string(i);
      if (VantorGetPrivateProfileStruct(kSection, key.c_str(), block, sizeof block, path.c_str()) == 0 ||
          block[0] != static_cast<uint32_t>(i) || block[1] != static_cast<uint32_t>(t)) {
        ++lost;
      }
    }
  }
  EXPECT_EQ(lost, 0) << "of " << kBlockThreads * kWrites << " blocks";
}

// How many of the first `acknowledged` keys of writer 0 the library reads
// without the value that writer gave them.
int MissingWrites(const std::string& path, long acknowledged) {
  int missing = 0;
  for (LONG i = 0; i < acknowledged; ++i) {
    char out[kOut];
    VantorGetPrivateProfileString(kSection, writer_test::Key(0, i).c_str(), "", out, sizeof out,
                                  path.c_str());
    if (out != writer_test::Value(0, i)) ++missing;
  }
  return missing;
}

// Kills a writer of `path` with TerminateProcess at random points of its
// saves, `kills` times: after each, every write it saw acknowledged is there,
// and the next write succeeds. The longest of those next writes, in ms.
double KillWriterRepeatedly(const std::string& path, int kills, long* acknowledged) {
  const std::string ackedName = UniqueEventName("acked");
  Handle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                      ackedName.c_str()));
  EXPECT_NE(mapping.Get(), nullptr);
  if (mapping.Get() == nullptr) return 0;
  auto* acked =
      static_cast<volatile LONG*>(::MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  EXPECT_NE(acked, nullptr);
  if (acked == nullptr) return 0;
  double longestMs = 0;
  for (int kill = 0; kill < kills; ++kill) {
    Child writer("write-on " + ackedName + " " + Quoted(path) + " 0");
    EXPECT_TRUE(writer.Started());
    const LONG before = *acked;
    for (int waited = 0; *acked == before && waited < 10000; ++waited) ::Sleep(1);
    ::Sleep(static_cast<DWORD>(rand() % 40));  // somewhere inside a later save
    writer.Kill();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VantorWritePrivateProfileString(kSection, "after", std::to_string(kill).c_str(), path.c_str()),
              1)
        << "kill " << kill;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > longestMs) longestMs = ms;
    const int missing = MissingWrites(path, *acked);
    EXPECT_EQ(missing, 0) << "acknowledged writes lost at kill " << kill << " of " << *acked;
  }
  *acknowledged = *acked;
  ::UnmapViewOfFile(const_cast<LONG*>(acked));
  return longestMs;
}

// Writers killed at random, many times, on files that must be rewritten in
// place: one with a second hard link, and one whose name leaves no room for
// a temporary name within the short path limit. No acknowledged write is
// lost, the file stays whole, the next write neither waits nor fails, and
// nothing the writer made is left behind.
TEST(ProfileWriters, WritersKilledAtRandomLoseNoAcknowledgedWrite) {
  constexpr int kKills = 15;
  srand(::GetTickCount());
  TempDirectory directory;
  const std::string linked = directory.Path("killed.ini");
  const std::string start = directory.Path("");
  const std::string longName = start + std::string(MAX_PATH - 6 - start.size() - 4, 'n') + ".ini";
  for (const std::string& path : {linked, longName}) {
    SCOPED_TRACE(path.size());
    ASSERT_EQ(VantorWritePrivateProfileString(kSection, "start", "1", path.c_str()), 1);
    if (path == linked) {
      ASSERT_TRUE(::CreateHardLinkA(directory.Path("killed-link.ini").c_str(), path.c_str(), nullptr));
    }
    long acknowledged = 0;
    const double longestMs = KillWriterRepeatedly(path, kKills, &acknowledged);
    EXPECT_LT(longestMs, static_cast<double>(kPrompt.count())) << "a write after a kill waited";
    printf("%d kills, %ld acknowledged writes, longest write after a kill %.1f ms\n", kKills, acknowledged,
           longestMs);
  }
  WIN32_FIND_DATAA data;
  const HANDLE left = ::FindFirstFileA(directory.Path("~*").c_str(), &data);
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "left behind: " << data.cFileName;
  if (left != INVALID_HANDLE_VALUE) ::FindClose(left);
}

// A writer in another process killed at random inside its saves while this
// process reads: no read, beside the saves or first after the kill, misses
// a write acknowledged before it began, whether the reader may write the
// file (and so completes a save the kill cut short) or may not.
TEST(ProfileWriters, ReadersBesideAKilledWriterSeeEveryAcknowledgedWrite) {
  constexpr int kKills = 12;
  constexpr int kTailKeys = 64;
  constexpr size_t kTailValue = 4000;
  srand(::GetTickCount());
  TempDirectory directory;
  const std::string path = directory.Path("read-killed.ini");
  ASSERT_EQ(VantorWritePrivateProfileString(kSection, "start", "1", path.c_str()), 1);
  // A long section after the written one: every save rewrites it, which
  // keeps each save's journal at the file's end for a while.
  for (int i = 0; i < kTailKeys; ++i) {
    ASSERT_EQ(VantorWritePrivateProfileString("tail", std::to_string(i).c_str(),
                                              std::string(kTailValue, 't').c_str(), path.c_str()),
              1);
  }
  const std::string ackedName = UniqueEventName("acked");
  Handle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                      ackedName.c_str()));
  ASSERT_NE(mapping.Get(), nullptr);
  auto* acked =
      static_cast<volatile LONG*>(::MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  ASSERT_NE(acked, nullptr);
  // True when the read of the last write acknowledged before it, and of the
  // first key, give their values.
  const auto readsAcknowledged = [&] {
    const LONG before = *acked;
    char out[kOut];
    VantorGetPrivateProfileString(kSection, "start", "", out, sizeof out, path.c_str());
    if (strcmp(out, "1") != 0) return false;
    if (before == 0) return true;
    VantorGetPrivateProfileString(kSection, writer_test::Key(0, before - 1).c_str(), "", out, sizeof out,
                                  path.c_str());
    return out == writer_test::Value(0, before - 1);
  };
  for (int kill = 0; kill < kKills; ++kill) {
    const bool mayWrite = kill % 2 == 0;
    SCOPED_TRACE(mayWrite ? "a reader that may write" : "a reader that may not");
    Child writer("write-on " + ackedName + " " + Quoted(path) + " 0");
    ASSERT_TRUE(writer.Started());
    const LONG started = *acked;
    for (int waited = 0; *acked == started && waited < 10000; ++waited) ::Sleep(1);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, missed{0};
    std::thread reader([&] {
      while (!stop) {
        if (!readsAcknowledged()) ++missed;
        ++reads;
      }
    });
    ::Sleep(static_cast<DWORD>(rand() % 40));  // somewhere inside a later save
    writer.Kill();
    EXPECT_EQ(::WaitForSingleObject(writer.Process(), kChildMilliseconds), WAIT_OBJECT_0);
    stop = true;
    reader.join();
    EXPECT_EQ(missed, 0) << "of " << reads << " reads beside the writer, kill " << kill;
    if (!mayWrite) {
      EXPECT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const int missing = MissingWrites(path, *acked);
    EXPECT_EQ(missing, 0) << "acknowledged writes a read after kill " << kill << " missed, of " << *acked;
    EXPECT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
  ::UnmapViewOfFile(const_cast<LONG*>(acked));
}

// A reader killed in the middle of its reads leaves nothing that slows a
// write: its lock went with its handle.
TEST(ProfileWriters, ReaderKilledMidReadCostsWritesNothing) {
  TempDirectory directory;
  const std::string path = directory.Path("reader.ini");
  ASSERT_EQ(VantorWritePrivateProfileString(kSection, writer_test::kHotKey, writer_test::HotValue(0).c_str(),
                                            path.c_str()),
            1);
  for (int kill = 0; kill < 5; ++kill) {
    const std::string readyName = UniqueEventName("ready");
    const std::string stopName = UniqueEventName("stop");
    Handle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
    Handle stop(::CreateEventA(nullptr, TRUE, FALSE, stopName.c_str()));
    Child reader("read " + Quoted(path) + " " + readyName + " " + stopName);
    ASSERT_TRUE(reader.Started());
    ASSERT_EQ(::WaitForSingleObject(ready.Get(), kChildMilliseconds), WAIT_OBJECT_0);
    reader.Kill();
    for (int i = 1; i <= 4; ++i) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(VantorWritePrivateProfileString(kSection, writer_test::kHotKey,
                                                writer_test::HotValue(i).c_str(), path.c_str()),
                1);
      EXPECT_LT(Since(start), kPrompt) << "kill " << kill << ", write " << i;
    }
  }
}

// Objects of another process under the names the library's writer lock and
// reader gate once had make no read or write crash, wait or fail.
TEST(ProfileWriters, SquattedNamesCostNothing) {
  Handle section(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                      "Local\\Vantor.ProfileReaderGates.1"));
  ASSERT_NE(section.Get(), nullptr);
  TempDirectory directory;
  const std::string path = directory.Path("squatted.ini");
  // The writer lock's old name for this file: its full path, upper case, hashed.
  wchar_t wide[MAX_PATH], full[MAX_PATH];
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  const DWORD length = ::GetFullPathNameW(wide, MAX_PATH, full, nullptr);
  ::CharUpperBuffW(full, length);
  uint64_t hash = 14695981039346656037ull;
  for (DWORD i = 0; i < length; ++i) hash = (hash ^ static_cast<uint16_t>(full[i])) * 1099511628211ull;
  char lockName[64];
  snprintf(lockName, sizeof lockName, "Local\\Vantor.ProfileWriter.%016llx",
           static_cast<unsigned long long>(hash));
  Handle event(::CreateEventA(nullptr, TRUE, FALSE, lockName));
  ASSERT_NE(event.Get(), nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VantorWritePrivateProfileString(kSection, "k", "v", path.c_str()), 1);
  EXPECT_LT(Since(start), kPrompt) << "the write";
  char out[kOut];
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(VantorGetPrivateProfileString(kSection, "k", "", out, sizeof out, path.c_str()), 1);
  EXPECT_LT(Since(start), kPrompt) << "the read";
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(
      VantorGetPrivateProfileString(kSection, "k", "", out, sizeof out, directory.Path("none.ini").c_str()),
      0);
  EXPECT_LT(Since(start), kPrompt) << "the read of a missing file";
}

}  // namespace
