// Marshalled calls: a CallRecord posted to a context window in
// WM_CONTEXT_CALL and run there by the window procedure.
//
// The window is an ordinary top-level window, so anyone can post 0x800A to
// it. The library therefore remembers every record it has posted and not yet
// run, with its target window, and runs only those; whoever takes a record
// out of that set owns it.
//
// A record carries either a plain call (a function of two values, freed
// unrun when its window goes) or a call with a discard: exactly one of its
// run and its discard is called, always outside the library's locks.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "exports/vantor.h"

namespace vantor {

constexpr UINT WM_CONTEXT_CALL = VANTOR_WM_CONTEXT_CALL;

using ContextCallProc = VantorContextCallProc;

struct CallRecord {
  ContextCallProc function;  // a plain call, or null for one with a discard
  uintptr_t first;
  uintptr_t second;
  VantorCallRun run;
  VantorCallDiscard discard;  // may be null: the caller needs no notice
  void* context;
};

// Calls taken from the outstanding set unrun. Each one with a discard gets it
// when the object goes (on the thread where it goes, so that the taker can
// let it go after its locks); the records are freed then.
class DiscardedCalls {
 public:
  DiscardedCalls() = default;
  DiscardedCalls(DiscardedCalls&& other) noexcept : records_(std::move(other.records_)) {}
  DiscardedCalls& operator=(DiscardedCalls&& other) noexcept;
  DiscardedCalls(const DiscardedCalls&) = delete;
  DiscardedCalls& operator=(const DiscardedCalls&) = delete;
  ~DiscardedCalls() { Discard(); }

  void Add(CallRecord* record);
  // Calls the discards now and frees the records.
  void Discard() noexcept;
  // Frees the records without calling any discard: for process exit, when
  // the code behind a discard may have been torn down already.
  void Abandon();

 private:
  std::vector<CallRecord*> records_;
};

// Posts a call to the window. False when nothing was queued (no memory, or
// the window is gone); the record is then freed.
bool PostCall(HWND window, ContextCallProc function, uintptr_t first, uintptr_t second);

// Posts a call with a discard. True when the library took the call over: its
// run or its discard is then called exactly once. False when nothing was
// queued: neither is called, and the caller keeps the context.
bool PostCallEx(HWND window, VantorCallRun run, VantorCallDiscard discard, void* context);

// The window procedure's half: runs and frees the record when lParam is one
// that the library posted to this window; anything else is ignored.
void RunPostedCall(HWND window, LPARAM lParam);

// Takes the records still outstanding for a window that has been destroyed;
// their discards run when the result goes.
[[nodiscard]] DiscardedCalls TakePostedCalls(HWND window);

// Takes every record still outstanding, whatever its window: for the unload.
[[nodiscard]] DiscardedCalls TakeAllPostedCalls();

}  // namespace vantor
