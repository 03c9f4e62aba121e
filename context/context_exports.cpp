// The exports of marshalled calls with a discard (ordinals 500 to 503): the
// same routes as VantorChangeContext and its kin, with a context pointer and a
// discard that the library calls when an accepted call will never run.
#include "context/call_record.h"
#include "exports/vantor.h"

extern "C" {

VantorResult VANTOR_API VantorChangeContextEx(uint32_t threadId, VantorCallRun run, VantorCallDiscard discard,
                                              void* context) noexcept {
  return vantor::ChangeContextEx(threadId, run, discard, context);
}

VantorResult VANTOR_API VantorChangeContextByInstanceEx(uint32_t instance, VantorCallRun run,
                                                        VantorCallDiscard discard, void* context) noexcept {
  return vantor::ChangeContextByInstanceEx(instance, run, discard, context);
}

VantorResult VANTOR_API VantorYieldToMainEx(VantorCallRun run, VantorCallDiscard discard,
                                            void* context) noexcept {
  return vantor::YieldToMainEx(run, discard, context);
}

VantorResult VANTOR_API VantorYieldEx(VantorCallRun run, VantorCallDiscard discard, void* context) noexcept {
  return vantor::YieldEx(run, discard, context);
}

}  // extern "C"
