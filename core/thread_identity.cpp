#include "core/thread_identity.h"

#include "core/scoped_handle.h"

namespace vantor {
namespace {

ThreadStamp CreationTime(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!::GetThreadTimes(thread, &created, &exited, &kernel, &user)) return kNoThread;
  return (static_cast<ThreadStamp>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

ThreadStamp CurrentThreadStamp() { return CreationTime(::GetCurrentThread()); }

ThreadStamp ThreadStampOf(DWORD threadId) {
  if (threadId == 0) return kNoThread;
  const ScopedHandle thread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, threadId));
  if (!thread.IsValid() || ::WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0) return kNoThread;
  return CreationTime(thread.Get());
}

}  // namespace vantor
