#include "core/counted_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vantor {
namespace {

struct Record {
  std::atomic<int> references{1};
  int* frees;
};

struct CountFree {
  void operator()(Record* record) const {
    ++*record->frees;
    delete record;
  }
};

using RecordRef = CountedRef<Record, CountFree>;

TEST(CountedRef, TheLastReferenceFreesTheRecordOnce) {
  int frees = 0;
  RecordRef first = RecordRef::Adopt(new Record{{1}, &frees});
  RecordRef second = RecordRef::Share(first.Get());
  EXPECT_EQ(first->references.load(), 2);
  first.Reset();
  EXPECT_FALSE(first);
  EXPECT_EQ(frees, 0) << "the second reference keeps it";
  RecordRef moved = std::move(second);
  EXPECT_FALSE(second);
  EXPECT_EQ(frees, 0);
  moved.Reset();
  EXPECT_EQ(frees, 1);
  moved.Reset();  // empty: nothing more
  EXPECT_EQ(frees, 1);
}

TEST(CountedRef, ReleaseHandsOverACountedReferenceThatAdoptTakesBack) {
  int frees = 0;
  RecordRef owner = RecordRef::Adopt(new Record{{1}, &frees});
  Record* held = owner.Release();  // as a table keeps it
  EXPECT_FALSE(owner);
  EXPECT_EQ(held->references.load(), 1);
  RecordRef assigned = RecordRef::Adopt(new Record{{1}, &frees});
  assigned = RecordRef::Adopt(held);  // drops the other record's only reference
  EXPECT_EQ(frees, 1);
  assigned.Reset();
  EXPECT_EQ(frees, 2);
}

TEST(CountedRef, ReferencesDroppedOnManyThreadsFreeOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    int frees = 0;
    RecordRef origin = RecordRef::Adopt(new Record{{1}, &frees});
    std::vector<RecordRef> shared;
    for (int i = 0; i < kThreads; ++i) shared.push_back(RecordRef::Share(origin.Get()));
    origin.Reset();
    std::vector<std::thread> threads;
    for (RecordRef& ref : shared) threads.emplace_back([&ref] { ref.Reset(); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(frees, 1);
  }
}

}  // namespace
}  // namespace vantor
