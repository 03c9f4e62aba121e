// The gates live in one table of shared memory that every process of the
// session maps once and keeps, so that passing a gate costs two interlocked
// operations and no system call. Files share a gate when their keys meet in
// the table; that only makes a reader wait for another file's replace.
#include <windows.h>

#include <utility>

#include "core/scoped_handle.h"
#include "profile/engine/path_key_win32.h"
#include "profile/engine/reader_gate.h"

namespace vantor {
namespace {

constexpr char kGateTableName[] = "Local\\Vantor.ProfileReaderGates.1";
constexpr DWORD kGateCount = 1024;
constexpr size_t kCacheLine = 64;

// Waits begin by yielding, since a replace takes well under a millisecond.
constexpr int kYieldingRounds = 64;
constexpr DWORD kWaitPauseMilliseconds = 1;

struct alignas(kCacheLine) Gate {
  volatile LONG readers;   // readers inside
  volatile LONG closures;  // saves that hold the gate closed
  volatile LONG closedAt;  // tick count of the latest closure
};
static_assert(sizeof(Gate) == kCacheLine, "one gate per cache line");

// The view is declared last, so that it is unmapped before its mapping closes.
struct GateTable {
  ScopedHandle mapping;
  ScopedMappedView view;
  Gate* gates = nullptr;
};

GateTable SharedGates;
INIT_ONCE SharedGatesOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MapGateTable(PINIT_ONCE, PVOID, PVOID*) {
  // A new mapping is zero-filled: every gate open, no reader inside.
  ScopedHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            kGateCount * sizeof(Gate), kGateTableName));
  if (!mapping.IsValid()) return TRUE;  // no gates: saves fall back on their retry
  ScopedMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!view.IsValid()) return TRUE;
  SharedGates.gates = static_cast<Gate*>(view.Get());
  SharedGates.mapping = std::move(mapping);
  SharedGates.view = std::move(view);
  return TRUE;
}

Gate* GateFor(const char* path) {
  if (path == nullptr) return nullptr;
  ::InitOnceExecuteOnce(&SharedGatesOnce, MapGateTable, nullptr, nullptr);
  if (SharedGates.gates == nullptr) return nullptr;
  return &SharedGates.gates[PathKey(path) % kGateCount];
}

LONG Load(volatile LONG* value) { return ::InterlockedCompareExchange(value, 0, 0); }

bool IsClosed(Gate* gate, DWORD readerStart) {
  if (Load(&gate->closures) == 0) return false;
  const DWORD now = ::GetTickCount();
  return now - static_cast<DWORD>(Load(&gate->closedAt)) < kLongestGateClosureMilliseconds &&
         now - readerStart < kLongestGateClosureMilliseconds;
}

void Pause(int round) {
  if (round < kYieldingRounds) {
    ::SwitchToThread();
  } else {
    ::Sleep(kWaitPauseMilliseconds);
  }
}

}  // namespace

ReaderPass::ReaderPass(const char* path) {
  Gate* gate = GateFor(path);
  if (gate == nullptr) return;
  const DWORD start = ::GetTickCount();
  for (int round = 0;; ++round) {
    // Counted first, then checked: a save that closes the gate at the same
    // moment sees this reader, or this reader sees the closure.
    ::InterlockedIncrement(&gate->readers);
    if (!IsClosed(gate, start)) {
      slot_ = gate;
      return;
    }
    ::InterlockedDecrement(&gate->readers);
    while (IsClosed(gate, start)) Pause(round++);
  }
}

ReaderPass::~ReaderPass() {
  if (slot_ != nullptr) ::InterlockedDecrement(&static_cast<Gate*>(slot_)->readers);
}

GateClosure::GateClosure(const char* path) {
  Gate* gate = GateFor(path);
  if (gate == nullptr) return;
  slot_ = gate;
  // The time before the count: a reader that sees the closure sees its time.
  ::InterlockedExchange(&gate->closedAt, static_cast<LONG>(::GetTickCount()));
  ::InterlockedIncrement(&gate->closures);
  const DWORD start = ::GetTickCount();
  for (int round = 0; Load(&gate->readers) != 0 && ::GetTickCount() - start < kGateDrainMilliseconds;
       ++round) {
    Pause(round);
  }
}

GateClosure::~GateClosure() {
  if (slot_ != nullptr) ::InterlockedDecrement(&static_cast<Gate*>(slot_)->closures);
}

}  // namespace vantor
