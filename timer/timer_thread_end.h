// The timers of a thread that is ending: its system timers end with it, so
// its entries can never fire or be killed.
#pragma once

namespace vantor {

// Called by the entry point as a thread ends: drops the ending thread's
// entries and their holds on the module.
void ForgetEndingThreadTimers();

// On a thread whose context goes (the main context's last shut-down): kills
// the system timers of its timers stopped from other threads, which would
// otherwise wait for their next expiry, and drops their holds. For an export:
// the host's reference keeps the library mapped meanwhile.
void ReapCancelledTimers();

// On an unload only: frees the timer table.
void DestroyTimerTable();

}  // namespace vantor
