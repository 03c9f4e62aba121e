// The host's message loop, run while the main thread waits for something that
// other threads or its own marshalled calls bring about.
#ifndef VANTOR_TOOLS_MESSAGE_PUMP_H
#define VANTOR_TOOLS_MESSAGE_PUMP_H

#include <cstdint>
#include <functional>

namespace vantor::tool {

// Dispatches the calling thread's messages until `done` gives true (true) or
// `timeoutMs` has passed (false). A WM_QUIT is put back and ends the wait.
bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t timeoutMs);

// Dispatches for `durationMs` whatever arrives.
void PumpMessagesFor(uint32_t durationMs);

}  // namespace vantor::tool

#endif
