#include "profile/engine/platform/disk_changes.h"

#include <atomic>

namespace vantor {
namespace {

struct Observer {
  DiskChangeObserver observe;
  void* context;
};
std::atomic<const Observer*> observer{nullptr};

}  // namespace

void ObserveDiskChanges(DiskChangeObserver observe, void* context) {
  // One observer at a time, set by a test around the saves it watches; the
  // record of the one before is kept, since a save may still be reading it.
  static Observer records[2];
  static int next = 0;
  if (observe == nullptr) {
    observer.store(nullptr, std::memory_order_release);
    return;
  }
  Observer* record = &records[next];
  next ^= 1;
  *record = Observer{observe, context};
  observer.store(record, std::memory_order_release);
}

void NoteDiskChange(const DiskChangeCall& call) {
  const Observer* current = observer.load(std::memory_order_acquire);
  if (current != nullptr) current->observe(call, current->context);
}

}  // namespace vantor
