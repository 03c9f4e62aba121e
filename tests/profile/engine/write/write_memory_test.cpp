// A write that runs out of memory at any of its allocations returns 0 with
// the reason as its last error, and leaves the file byte for byte: the
// program's operator new fails its n-th call while a write runs, for every
// n until the write needs no more.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>

#include "profile/engine/ini_engine.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/write/file_saver.h"
#include "profile/engine/write/save_journal.h"
#include "tests/profile/engine/engine_test_support.h"

namespace {

// The allocation that fails, counted from 1 once armed; 0: none fails.
std::atomic<int> failingAllocation{0};
std::atomic<int> allocations{0};

void* Allocate(size_t size) {
  const int failing = failingAllocation.load();
  if (failing != 0 && ++allocations == failing) throw std::bad_alloc();
  if (void* block = malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::ReadBytes;
using test::WriteBytes;

// The most allocations a write of these small files makes, with room.
constexpr int kMostAllocations = 400;

const char kOld[] = "[a]\nk=1\n[b]\nx=2\n";
const char kWholeText[] = "[t]\nk=2\n";

enum class Start {
  kText,
  kJournaled,  // the file ends in the whole journal of a save a kill cut short
  kAbsent,     // no file: the write makes it
};

struct Case {
  const char* name;
  Start start;
  bool wholeText;  // SaveTextFile, else a key written
};

const Case kCases[] = {
    {"a key written", Start::kText, false},
    {"the whole text saved", Start::kText, true},
    {"a key written to a file a killed save left", Start::kJournaled, false},
    {"the whole text saved over a file a killed save left", Start::kJournaled, true},
    {"a key written to a file that is not there", Start::kAbsent, false},
    {"the whole text saved to a file that is not there", Start::kAbsent, true},
};

TEST(WriteMemoryTest, AnAllocationThatFailsRefusesTheWriteWithItsReason) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    const std::string path = dir.Path("p.ini");
    const std::string old = OnDisk(kOld);
    const std::string journaledNew = OnDisk("[a]\nk=journaled\n[b]\nx=2\n");
    const bool journaled = c.start == Start::kJournaled;
    const std::string start =
        journaled ? old + JournalRegion(old.size(), ChangeBetween(old, journaledNew)) : old;
    const auto prepare = [&] {
      if (c.start == Start::kAbsent) {
        RemoveFile(path);
      } else {
        WriteBytes(path, start);
      }
    };
    const auto write = [&] {
      return c.wholeText ? SaveTextFile(path.c_str(), kWholeText)
                         : IniWriteString("t", "k", "2", path.c_str()) == 1;
    };
    // What the write makes when every allocation succeeds, and how many it
    // makes (a key write that reuses its kept buffers may make none).
    // Twice, so that the one counted finds the buffers as the later ones do.
    prepare();
    ASSERT_TRUE(write());
    prepare();
    allocations = 0;
    failingAllocation = INT_MAX;
    const bool made = write();
    const int madeAllocations = allocations;
    failingAllocation = 0;
    ASSERT_TRUE(made);
    const std::string madeBytes = ReadBytes(path);
    bool succeeded = false;
    int refusals = 0;
    for (int failing = 1; failing <= kMostAllocations && !succeeded; ++failing) {
      prepare();
      SetLastSystemError(0);
      allocations = 0;
      failingAllocation = failing;
      const bool written = write();
      const uint32_t error = LastSystemError();
      const bool reached = allocations >= failing;
      failingAllocation = 0;
      if (written) {
        // Only the sweep of stale temporaries after a save may do without.
        EXPECT_EQ(ReadBytes(path), madeBytes) << "allocation " << failing;
        succeeded = !reached;
        continue;
      }
      ++refusals;
      EXPECT_EQ(error, SystemWriteErrors().outOfMemory) << "allocation " << failing;
      if (c.start == Start::kAbsent) {
        // No temporary is left. A file that got its name before its flush
        // failed holds the whole text, as after a flush that fails.
        const std::string listed = test::ListDirectory(dir);
        EXPECT_TRUE(listed.empty() || (listed == "p.ini;" && ReadBytes(path) == madeBytes))
            << "allocation " << failing << " left " << listed;
        continue;
      }
      // A completion of the killed save may be done before the write fails:
      // that is the content the file already read as.
      const std::string left = ReadBytes(path);
      EXPECT_TRUE(left == start || (journaled && left == journaledNew))
          << "allocation " << failing << " left " << left;
    }
    EXPECT_TRUE(succeeded) << "the write never succeeded";
    if (madeAllocations > 0) {
      EXPECT_GT(refusals, 0) << "no allocation of the write failed";
    }
  }
}

}  // namespace
}  // namespace vantor
