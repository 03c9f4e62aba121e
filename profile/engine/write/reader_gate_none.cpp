// No reader locks: the benchmarks' baseline of a read without them. Only the
// readers' side goes; a rewrite still takes the slots, which no one holds.
#include "profile/engine/platform/file_system.h"
#include "profile/engine/write/reader_gate.h"
#include "profile/engine/write/write_lock.h"

namespace vantor {

ReaderPass::ReaderPass(intptr_t) {}

ReaderExclusion::~ReaderExclusion() {
  for (uint32_t slot = 0; slot < taken_; ++slot) UnlockBytes(file_, kFirstReaderSlot + slot, 1);
}

bool ReaderExclusion::Take(uint64_t) {
  for (; taken_ < kReaderSlots; ++taken_) {
    if (!TryLockBytes(file_, kFirstReaderSlot + taken_, 1, true)) return false;
  }
  return true;
}

}  // namespace vantor
