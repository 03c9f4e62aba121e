// TimerRecord and TimerTable on their own: who owns a record after each operation, and which entries a new
// timer under a clashing id may replace.
#include <windows.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "timer/timer_record.h"
#include "timer/timer_table.h"

namespace {

constexpr uint32_t kTimerId = 0x7FFF;
constexpr uint32_t kOwnerThread = 101;
constexpr uint32_t kOtherThread = 202;
constexpr uint32_t kOwnerValue = 0x1111;
constexpr uint32_t kNewValue = 0x2222;
constexpr SIZE_T kPageBytes = 4096;

struct Call {
  uint32_t timerId;
  uintptr_t userValue;
};
std::vector<Call> Calls;

void VANTOR_API RecordCall(uint32_t timerId, uintptr_t userValue) { Calls.push_back({timerId, userValue}); }

std::unique_ptr<vantor::TimerRecord> NewRecord(uint32_t threadId, uint32_t userValue, uint32_t timerId) {
  std::unique_ptr<vantor::TimerRecord> record = vantor::CreateTimerRecord(RecordCall, userValue, threadId);
  vantor::SetTimerId(*record, timerId);
  return record;
}

class TimerRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls.clear(); }
};

TEST_F(TimerRecordTest, FireCallsBackOnceWithIdAndValue) {
  auto record = NewRecord(kOwnerThread, kOwnerValue, kTimerId);
  EXPECT_EQ(record->Active, 1u);
  vantor::Fire(*record);
  vantor::Fire(*record);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].timerId, kTimerId);
  EXPECT_EQ(Calls[0].userValue, kOwnerValue);
  EXPECT_EQ(record->Active, 0u);
}

TEST_F(TimerRecordTest, DeactivatedRecordNeverCallsBack) {
  auto record = NewRecord(kOwnerThread, kOwnerValue, kTimerId);
  vantor::Deactivate(*record);
  EXPECT_EQ(record->Active, 0u);
  EXPECT_EQ(record->TimerId, 0u);
  vantor::Fire(*record);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(TimerRecordTest, DeactivatingAFiredRecordChangesNothing) {
  auto record = NewRecord(kOwnerThread, kOwnerValue, kTimerId);
  vantor::Fire(*record);
  vantor::Deactivate(*record);
  EXPECT_EQ(record->TimerId, kTimerId);
}

TEST_F(TimerRecordTest, CallbackThatIsNoCodeIsSkipped) {
  // A reserved page that is never committed: no code can run there.
  void* page = ::VirtualAlloc(nullptr, kPageBytes, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(page, nullptr);
  std::unique_ptr<vantor::TimerRecord> record =
      vantor::CreateTimerRecord(reinterpret_cast<vantor::TimerCallback>(page), kOwnerValue, kOwnerThread);
  vantor::SetTimerId(*record, kTimerId);
  vantor::Fire(*record);  // would crash if it called
  EXPECT_EQ(record->Active, 1u);
  ::VirtualFree(page, 0, MEM_RELEASE);
}

class TimerTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls.clear(); }

  // Enters a record of `threadId` and checks that the table took it.
  void Add(uint32_t threadId, uint32_t userValue) {
    auto record = NewRecord(threadId, userValue, kTimerId);
    vantor::TimerTable::Insertion insertion = table_.Insert(record);
    ASSERT_EQ(insertion.outcome, vantor::TimerTable::InsertOutcome::kAdded);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(insertion.stale, nullptr);
  }

  vantor::TimerTable table_;
};

TEST_F(TimerTableTest, OnlyTheStartingThreadTakesItsTimerForFiring) {
  Add(kOwnerThread, kOwnerValue);
  EXPECT_EQ(table_.TakeForFiring(kTimerId, kOtherThread), nullptr);
  std::unique_ptr<vantor::TimerRecord> record = table_.TakeForFiring(kTimerId, kOwnerThread);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->UserValue, kOwnerValue);
  EXPECT_EQ(record->Active, 1u);
  EXPECT_EQ(table_.TakeForFiring(kTimerId, kOwnerThread), nullptr) << "a timer fires once";
  EXPECT_EQ(table_.Stop(kTimerId, kOwnerThread).outcome, vantor::TimerTable::StopOutcome::kNotPending);
}

TEST_F(TimerTableTest, StopOnTheStartingThreadHandsOverTheRecord) {
  Add(kOwnerThread, kOwnerValue);
  vantor::TimerTable::StopResult stop = table_.Stop(kTimerId, kOwnerThread);
  EXPECT_EQ(stop.outcome, vantor::TimerTable::StopOutcome::kRemoved);
  ASSERT_NE(stop.record, nullptr);
  EXPECT_EQ(stop.record->UserValue, kOwnerValue);
  EXPECT_EQ(table_.Stop(kTimerId, kOwnerThread).outcome, vantor::TimerTable::StopOutcome::kNotPending);
  EXPECT_EQ(table_.TakeForFiring(kTimerId, kOwnerThread), nullptr);
}

TEST_F(TimerTableTest, StopOnAnotherThreadLeavesADeadEntryForTheStartingThread) {
  Add(kOwnerThread, kOwnerValue);
  vantor::TimerTable::StopResult stop = table_.Stop(kTimerId, kOtherThread);
  EXPECT_EQ(stop.outcome, vantor::TimerTable::StopOutcome::kCancelled);
  EXPECT_EQ(stop.record, nullptr);
  for (uint32_t thread : {kOtherThread, kOwnerThread}) {
    EXPECT_EQ(table_.Stop(kTimerId, thread).outcome, vantor::TimerTable::StopOutcome::kNotPending)
        << "stopped twice from thread " << thread;
  }
  // The starting thread's next expiry takes the entry out, so that its system timer is killed.
  std::unique_ptr<vantor::TimerRecord> record = table_.TakeForFiring(kTimerId, kOwnerThread);
  ASSERT_NE(record, nullptr);
  vantor::Fire(*record);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(table_.TakeForFiring(kTimerId, kOwnerThread), nullptr);
}

// A new record under an id that an entry already holds.
enum class FoundStale { kNone, kUnrelated, kHolder };  // which record the caller found has an ended thread

struct ClashCase {
  const char* name;
  uint32_t newThread;
  FoundStale foundStale;
  bool replaces;
};

const ClashCase kClashCases[] = {
    // The id was just handed to the same thread again, so the old system timer is gone.
    {"same thread", kOwnerThread, FoundStale::kNone, true},
    {"same thread, other ended", kOwnerThread, FoundStale::kUnrelated, true},
    // Another thread's pending timer under the same id keeps its entry.
    {"other thread", kOtherThread, FoundStale::kNone, false},
    {"other thread, unrelated ended", kOtherThread, FoundStale::kUnrelated, false},
    // ...unless the holder has ended: its timer can never fire.
    {"other thread, holder ended", kOtherThread, FoundStale::kHolder, true},
};

TEST_F(TimerTableTest, ClashingIdReplacesOnlyAnEntryThatCanNoLongerFire) {
  for (const ClashCase& c : kClashCases) {
    SCOPED_TRACE(c.name);
    vantor::TimerTable table;
    auto held = NewRecord(kOwnerThread, kOwnerValue, kTimerId);
    const vantor::TimerRecord* holder = held.get();
    ASSERT_EQ(table.Insert(held).outcome, vantor::TimerTable::InsertOutcome::kAdded);
    auto unrelated = NewRecord(303, kOwnerValue, kTimerId - 1);

    auto record = NewRecord(c.newThread, kNewValue, kTimerId);
    const vantor::TimerRecord* foundStale = c.foundStale == FoundStale::kHolder      ? holder
                                            : c.foundStale == FoundStale::kUnrelated ? unrelated.get()
                                                                                     : nullptr;
    vantor::TimerTable::Insertion insertion = table.Insert(record, foundStale);
    if (c.replaces) {
      EXPECT_EQ(insertion.outcome, vantor::TimerTable::InsertOutcome::kAdded);
      EXPECT_EQ(record, nullptr);
      ASSERT_NE(insertion.stale, nullptr) << "the stale record goes back to the caller to release";
      EXPECT_EQ(insertion.stale->UserValue, kOwnerValue);
    } else {
      EXPECT_EQ(insertion.outcome, vantor::TimerTable::InsertOutcome::kHeldByOtherThread);
      EXPECT_EQ(insertion.holderThreadId, kOwnerThread);
      EXPECT_EQ(insertion.holder, holder);
      EXPECT_NE(record, nullptr) << "a record that was not entered stays with the caller";
      EXPECT_EQ(insertion.stale, nullptr);
    }
    const uint32_t firingThread = c.replaces ? c.newThread : kOwnerThread;
    std::unique_ptr<vantor::TimerRecord> entered = table.TakeForFiring(kTimerId, firingThread);
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->UserValue, c.replaces ? kNewValue : kOwnerValue);
  }
}

// A start found the holder's thread ended; meanwhile a new thread under the same thread id took the id
// over legitimately. Only the very record found stale may be replaced, not the new thread's timer.
TEST_F(TimerTableTest, ReplacesOnlyTheRecordFoundStaleNotALaterOneOfTheSameThreadId) {
  Add(kOwnerThread, kOwnerValue);
  auto record = NewRecord(kOtherThread, kNewValue, kTimerId);
  vantor::TimerTable::Insertion held = table_.Insert(record);
  ASSERT_EQ(held.outcome, vantor::TimerTable::InsertOutcome::kHeldByOtherThread);

  constexpr uint32_t kReusedValue = 0x3333;
  auto reused = NewRecord(kOwnerThread, kReusedValue, kTimerId);
  vantor::TimerTable::Insertion takeover = table_.Insert(reused);
  ASSERT_EQ(takeover.outcome, vantor::TimerTable::InsertOutcome::kAdded);
  ASSERT_NE(takeover.stale, nullptr);  // kept until the end, so that no new record can take its address

  vantor::TimerTable::Insertion late = table_.Insert(record, held.holder);
  EXPECT_EQ(late.outcome, vantor::TimerTable::InsertOutcome::kHeldByOtherThread);
  EXPECT_NE(record, nullptr);
  std::unique_ptr<vantor::TimerRecord> entered = table_.TakeForFiring(kTimerId, kOwnerThread);
  ASSERT_NE(entered, nullptr);
  EXPECT_EQ(entered->UserValue, kReusedValue) << "a live timer's record was replaced";
}

TEST_F(TimerTableTest, DistinctIdsAreIndependent) {
  Add(kOwnerThread, kOwnerValue);
  auto second = NewRecord(kOwnerThread, kNewValue, kTimerId - 1);
  ASSERT_EQ(table_.Insert(second).outcome, vantor::TimerTable::InsertOutcome::kAdded);
  EXPECT_EQ(table_.Stop(kTimerId - 1, kOwnerThread).outcome, vantor::TimerTable::StopOutcome::kRemoved);
  std::unique_ptr<vantor::TimerRecord> first = table_.TakeForFiring(kTimerId, kOwnerThread);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->UserValue, kOwnerValue);
}

}  // namespace
