// Writers of one file take turns: a write's load, change and save are one
// step, so no writer saves over a change that it never saw.
#include "profile/engine/write/write_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/ini_engine.h"
#include "tests/profile/engine/engine_test_support.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::ReadBytes;
using test::WriteBytes;

constexpr int kWriters = 4;
constexpr int kKeysPerWriter = 25;
constexpr char kSection[] = "w";

std::string KeyOf(int writer, int index) {
  return "k" + std::to_string(writer) + "-" + std::to_string(index);
}
std::string ValueOf(int writer, int index) { return "v" + std::to_string(writer * 1000 + index); }

// Writes the writer's keys; the count of writes that did not return 1.
int WriteKeys(const std::string& path, int writer) {
  int failed = 0;
  for (int i = 0; i < kKeysPerWriter; ++i) {
    if (IniWriteString(kSection, KeyOf(writer, i).c_str(), ValueOf(writer, i).c_str(), path.c_str()) != 1)
      ++failed;
  }
  return failed;
}

// Every writer's every key, with its value.
void ExpectEveryKey(const std::string& path) {
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      char out[64];
      IniReadString(kSection, KeyOf(w, i).c_str(), "lost", out, sizeof(out), path.c_str());
      EXPECT_EQ(std::string(out), ValueOf(w, i)) << KeyOf(w, i);
    }
  }
}

TEST(WriteLockTest, ThreadsWritingDistinctKeysLoseNone) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  std::atomic<int> failed{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) writers.emplace_back([&, w] { failed += WriteKeys(path, w); });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failed, 0);
  ExpectEveryKey(path);
}

#ifndef _WIN32
TEST(WriteLockTest, ProcessesWritingDistinctKeysLoseNone) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(WriteKeys(path, w));
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ExpectEveryKey(path);
}
#endif

// A writer that holds the lock past the bound: the next one gives up with
// 0, the file untouched; once the holder is gone, writes go on.
TEST(WriteLockTest, WaitsTheBoundThenGivesZeroWithTheFileUntouched) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk("[s]\nk=old\n"));
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    const WriteLock lock(path.c_str());
    held = lock.Held();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 0);
  EXPECT_EQ(LastSystemError(), SystemWriteErrors().timeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  release = true;
  holder.join();
  EXPECT_GE(waited, std::chrono::milliseconds(kWriteLockWaitMilliseconds) - std::chrono::milliseconds(100));
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=old\n"));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
}

#ifdef _WIN32
// Every spelling of one path meets at one lock: here the same file in
// another case, held by another thread.
TEST(WriteLockTest, SpellingsOfOnePathShareTheLock) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk("[s]\nk=old\n"));
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    const WriteLock lock(upper.c_str());
    held = lock.Held();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Before the releaser starts: the write then cannot begin later than the release clock.
  const auto start = std::chrono::steady_clock::now();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    release = true;
  });
  EXPECT_EQ(IniWriteString("s", "k", "v", path.c_str()), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  releaser.join();
  holder.join();
}
#endif

}  // namespace
}  // namespace vantor
