#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "profile/engine/write_lock.h"

namespace vantor {
namespace {

constexpr long kPollNanoseconds = 1000000;  // 1 ms between tries
constexpr long kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;

unsigned long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<unsigned long>(now.tv_sec) * kMillisecondsPerSecond +
         static_cast<unsigned long>(now.tv_nsec / kNanosecondsPerMillisecond);
}

// The directory that holds `path`: a lock on it needs no file of its own and
// is released by the system when its holder dies. It serialises the writers
// of every file of that directory, which is more than needed and still sound.
std::string DirectoryOf(const char* path) {
  const std::string given(path);
  const size_t slash = given.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return given.substr(0, slash);
}

bool TryLock(int descriptor) {
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

WriteLock::WriteLock(const char* path) {
  const int descriptor = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor == -1) {
    // No directory to lock (missing, or not readable): the save decides.
    held_ = true;
    return;
  }
  handle_.Reset(descriptor);
  const timespec pause{0, kPollNanoseconds};
  const unsigned long start = NowMilliseconds();
  for (;;) {
    if (TryLock(descriptor)) {
      held_ = true;
      return;
    }
    if (NowMilliseconds() - start >= kWriteLockWaitMilliseconds) return;
    nanosleep(&pause, nullptr);
  }
}

// Closing the descriptor, which its owner does, releases the lock too.
WriteLock::~WriteLock() = default;

}  // namespace vantor
