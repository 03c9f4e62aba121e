// The timers of a thread that is ending: its system timers end with it, so
// its entries can never fire or be killed.
#pragma once

namespace vantor {

// Called by the entry point as a thread ends: drops the ending thread's
// entries and their holds on the module.
void ForgetEndingThreadTimers();

}  // namespace vantor
