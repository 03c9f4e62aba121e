#include "context/main_context.h"

#include <algorithm>
#include <new>
#include <vector>

#include "context/call_record.h"
#include "core/critical_section.h"
#include "core/module.h"
#include "core/module_reference.h"

namespace vantor {

std::atomic<HWND> MainWindowHandle{nullptr};
std::atomic<DWORD> MainThreadId{0};

namespace {

// A window whose destruction waits for its owner thread. Whoever takes it out
// of HandOffs (the owner's dispatch of the posted call, the owner's end, or
// the poster when the post failed) ends the window and frees the record.
}  // namespace

struct HandOff {
  ContextWindow* context;
  HWND window;
  DWORD ownerThreadId;
  bool holdsModule;
  AfterHandOff after;
  void* afterContext;
};

namespace {

CriticalSection HandOffLock;
std::vector<HandOff*> HandOffs;  // under HandOffLock
std::atomic<LONG> HandOffCount{0};

bool Register(HandOff* handOff) {
  CriticalSectionGuard guard(HandOffLock);
  try {
    HandOffs.push_back(handOff);
  } catch (const std::bad_alloc&) {
    return false;
  }
  HandOffCount.fetch_add(1, std::memory_order_release);
  return true;
}

bool Claim(HandOff* handOff) {
  CriticalSectionGuard guard(HandOffLock);
  auto found = std::find(HandOffs.begin(), HandOffs.end(), handOff);
  if (found == HandOffs.end()) return false;
  HandOffs.erase(found);
  HandOffCount.fetch_sub(1, std::memory_order_release);
  return true;
}

// On the owner thread, or anywhere once the window is gone. True when the
// hand-off's hold was the last.
bool Finish(HandOff* handOff) {
  handOff->context->Destroy(ModuleHandle).Discard();
  delete handOff->context;
  if (handOff->after != nullptr) handOff->after(handOff->afterContext);
  const bool held = handOff->holdsModule;
  delete handOff;
  return held && DropSharedHolds(1);
}

// Runs on the owner thread as a call to the window itself, which holds the
// module until the call has returned: the hold dropped here is never the last.
void VANTOR_API FinishHandOff(uintptr_t handOff, uintptr_t /*unused*/) {
  auto* taken = reinterpret_cast<HandOff*>(handOff);
  if (Claim(taken) && Finish(taken)) ReleaseModuleFromOtherThread();
}

}  // namespace

void EndContextWindow(ContextWindow* context) {
  if (context == nullptr) return;
  context->Destroy(ModuleHandle).Discard();
  delete context;
}

HandOff* PrepareHandOff(ContextWindow* context, DWORD ownerThreadId, bool takesHold, AfterHandOff after,
                        void* afterContext) {
  auto* handOff =
      new (std::nothrow) HandOff{context, context->Handle(), ownerThreadId, takesHold, after, afterContext};
  if (handOff == nullptr) return nullptr;
  if (Register(handOff)) return handOff;
  delete handOff;
  return nullptr;
}

void PostHandOff(HandOff* handOff) {
  HWND window = handOff->window;
  if (PostCall(window, FinishHandOff, reinterpret_cast<uintptr_t>(handOff), 0)) return;
  // A window gone with its thread (one killed, which never ran its end) needs
  // only its record freed; one whose queue is full is left to its thread's
  // end. The caller is an export: the host's reference keeps it mapped.
  if (!::IsWindow(window) && Claim(handOff) && Finish(handOff)) ReleaseModule();
}

void EndHandedOffWindows() {
  if (HandOffCount.load(std::memory_order_acquire) == 0) return;
  const DWORD self = ::GetCurrentThreadId();
  std::vector<HandOff*> ending;
  {
    CriticalSectionGuard guard(HandOffLock);
    for (auto entry = HandOffs.begin(); entry != HandOffs.end();) {
      if ((*entry)->ownerThreadId != self) {
        ++entry;
        continue;
      }
      try {
        ending.push_back(*entry);
      } catch (const std::bad_alloc&) {
        break;  // the rest keep the library mapped: safe, if never freed
      }
      entry = HandOffs.erase(entry);
      HandOffCount.fetch_sub(1, std::memory_order_release);
    }
  }
  // The entry point's caller holds the loader lock: the last hold's reference
  // goes from a thread of its own.
  for (HandOff* handOff : ending) {
    if (Finish(handOff)) ReleaseModuleFromOtherThread();
  }
}

}  // namespace vantor
