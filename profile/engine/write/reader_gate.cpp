#include "profile/engine/write/reader_gate.h"

#include "profile/engine/platform/file_system.h"
#include "profile/engine/write/write_lock.h"

namespace vantor {

ReaderPass::ReaderPass(intptr_t file) {
  uint64_t start = 0;
  for (int round = 0;; ++round) {
    const uint32_t slot = NextUniqueNumber() % kReaderSlots;
    if (TryLockBytes(file, kFirstReaderSlot + slot, 1, false)) return;
    if (round == 0) start = NowMilliseconds();
    if (NowMilliseconds() - start >= kReaderWaitMilliseconds) return;
    PauseRound(round);
  }
}

ReaderExclusion::~ReaderExclusion() {
  if (whole_) {
    UnlockBytes(file_, kFirstReaderSlot, kReaderSlots);
    return;
  }
  for (uint32_t slot = 0; slot < taken_; ++slot) UnlockBytes(file_, kFirstReaderSlot + slot, 1);
}

bool ReaderExclusion::Take(uint64_t deadline) {
  if (taken_ == 0 && TryLockBytes(file_, kFirstReaderSlot, kReaderSlots, true)) {
    whole_ = true;
    taken_ = kReaderSlots;
    return true;
  }
  // One by one, so that readers coming and going never starve the rewrite.
  for (int round = 0; taken_ < kReaderSlots; ++taken_) {
    while (!TryLockBytes(file_, kFirstReaderSlot + taken_, 1, true)) {
      if (NowMilliseconds() >= deadline) return false;
      PauseRound(round++);
    }
  }
  return true;
}

}  // namespace vantor
