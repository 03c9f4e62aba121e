// Several threads write one profile file at once while others read it, raw
// and through the exports. Writers take turns, so no write loses another's
// change; the file is always one complete version: never empty, never
// partial, and every reader sees a whole file and whole values.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/temp_directory.h"
#include "tests/faults/profile_files.h"
#include "tests/profile/support/scrambled_profile.h"

namespace {

using fault_test::ReadBytes;
using vantor::support::TempDirectory;

constexpr int kWriters = 4;
constexpr int kWritesPerWriter = 250;
// The raw readers are not the library's: they hold the file open as any
// program may, and take none of its locks. A save rewrites the file in place
// beside them (no write fails because of them), so they may read a version
// that a rewrite is in the middle of, as beside the platform's own writer.
constexpr DWORD kReaderPauseMs = 2;
constexpr int kRawReaders = 2;
constexpr int kExportReaders = 2;
constexpr size_t kPadding = 300;  // long values make a partial file likely to show
constexpr uint32_t kOut = 1024;

std::string Key(int writer) { return "k" + std::to_string(writer); }

// A value that shows whether it is whole: the number at both ends.
std::string Value(int writer, int sequence) {
  const std::string number = std::to_string(writer) + "." + std::to_string(sequence);
  return number + "-" + std::string(kPadding, static_cast<char>('a' + writer)) + "-" + number;
}

bool IsWholeValue(const std::string& value) {
  const size_t first = value.find('-');
  const size_t last = value.rfind('-');
  if (first == std::string::npos || last <= first) return false;
  const std::string head = value.substr(0, first);
  const std::string padding = value.substr(first + 1, last - first - 1);
  return head == value.substr(last + 1) && padding.size() == kPadding &&
         padding.find_first_not_of(padding[0]) == std::string::npos;
}

// One complete version: the header, then whole key lines only, each ended.
bool IsWholeFile(const std::string& bytes) {
  const std::string header = "[Stress]\r\n";
  if (bytes.compare(0, header.size(), header) != 0) return false;
  size_t at = header.size();
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = bytes.substr(at, end - at);
    const size_t equals = line.find('=');
    if (equals == std::string::npos || line[0] != 'k' || !IsWholeValue(line.substr(equals + 1))) return false;
    at = end + 2;
  }
  return true;
}

// What one run saw.
struct StressRun {
  long writes = 0;
  long failedWrites = 0;
  long rawReads = 0;
  long exportReads = 0;
  int brokenFiles = 0;
  int brokenValues = 0;
  int lastWritten[kWriters] = {};  // each writer's last write that returned 1
  std::string last;                // the file at the end
};

// Writers, each its own key, beside export readers and `rawReaders` raw ones.
StressRun RunStress(const std::string& path, int rawReaders) {
  std::atomic<int> writersLeft{kWriters};
  std::atomic<long> writes{0}, failedWrites{0}, rawReads{0}, exportReads{0};
  std::atomic<int> brokenFiles{0}, brokenValues{0};
  StressRun run;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 1; i <= kWritesPerWriter; ++i) {
        if (VantorWritePrivateProfileString("Stress", Key(w).c_str(), Value(w, i).c_str(), path.c_str()) ==
            1) {
          ++writes;
          run.lastWritten[w] = i;  // this writer's own slot
        } else {
          ++failedWrites;
        }
      }
      --writersLeft;
    });
  }
  for (int r = 0; r < rawReaders; ++r) {
    threads.emplace_back([&] {
      std::string bytes;
      while (writersLeft.load() > 0) {
        if (!ReadBytes(path, &bytes)) continue;  // the moment of replacement
        ++rawReads;
        if (!IsWholeFile(bytes)) ++brokenFiles;
        ::Sleep(kReaderPauseMs);
      }
    });
  }
  for (int r = 0; r < kExportReaders; ++r) {
    threads.emplace_back([&, r] {
      char out[kOut];
      for (int i = 0; writersLeft.load() > 0; ++i) {
        const int writer = (i + r) % kWriters;
        const int32_t count =
            VantorGetPrivateProfileString("Stress", Key(writer).c_str(), "", out, sizeof out, path.c_str());
        ++exportReads;
        // Key 0 is always there; the others once their writer has begun.
        if ((count == 0 && writer == 0) || (count > 0 && !IsWholeValue(out))) ++brokenValues;
        ::Sleep(kReaderPauseMs);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  run.writes = writes.load();
  run.failedWrites = failedWrites.load();
  run.rawReads = rawReads.load();
  run.exportReads = exportReads.load();
  run.brokenFiles = brokenFiles.load();
  run.brokenValues = brokenValues.load();
  run.last = ReadBytes(path);
  std::printf("writes %ld (%ld failed), raw reads %ld, export reads %ld\n", run.writes, run.failedWrites,
              run.rawReads, run.exportReads);
  return run;
}

// No save carried an older copy of another writer's line: every writer's
// last write that returned 1 survives.
void ExpectLastWritesSurvive(const StressRun& run) {
  EXPECT_TRUE(IsWholeFile(run.last));
  for (int w = 0; w < kWriters; ++w) {
    if (run.lastWritten[w] == 0) continue;
    EXPECT_NE(run.last.find(Key(w) + "=" + Value(w, run.lastWritten[w]) + "\r\n"), std::string::npos) << w;
  }
}

// Beside the library's own readers, which the save keeps clear of its
// replace, every write succeeds.
TEST(ProfileStress, ConcurrentWritesBesideLibraryReadersAllSucceed) {
  TempDirectory directory;
  const std::string path = directory.Path("stress.ini");
  ASSERT_EQ(VantorWritePrivateProfileString("Stress", Key(0).c_str(), Value(0, 0).c_str(), path.c_str()), 1);
  const StressRun run = RunStress(path, 0);
  EXPECT_EQ(run.brokenValues, 0) << "a reader saw a missing or partial value";
  EXPECT_EQ(run.failedWrites, 0) << "a write returned 0";
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(run.lastWritten[w], kWritesPerWriter) << w;
  ExpectLastWritesSurvive(run);
}

// With raw readers too, every write succeeds, the library's readers see
// whole values and no write loses another's change; the raw readers may have
// read a rewrite in progress (counted, not judged).
TEST(ProfileStress, ConcurrentWritesBesideRawReadersAllSucceed) {
  TempDirectory directory;
  const std::string path = directory.Path("stress.ini");
  ASSERT_EQ(VantorWritePrivateProfileString("Stress", Key(0).c_str(), Value(0, 0).c_str(), path.c_str()), 1);
  const StressRun run = RunStress(path, kRawReaders);
  std::printf("raw reads that met a rewrite in progress: %d\n", run.brokenFiles);
  EXPECT_EQ(run.failedWrites, 0) << "a write returned 0 beside a raw reader";
  EXPECT_EQ(run.brokenValues, 0) << "a reader saw a missing or partial value";
  EXPECT_GT(run.rawReads, 0);
  EXPECT_GT(run.writes, 0);
  ExpectLastWritesSurvive(run);
}

}  // namespace
