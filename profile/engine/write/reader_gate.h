// Keeps the library's readers of a file clear of an in-place rewrite, with
// the byte-range locks of the writer lock (write_lock.h): a reader shares
// one of kReaderSlots bytes, taken at random, for as long as it holds the
// file open; a rewrite takes every slot exclusively, one after the other,
// so it waits only for the readers inside, and a new reader only for the
// rewrite. Readers never wait for one another, and a reader that dies
// leaves nothing behind: its lock goes with its handle.
#pragma once

#include <stdint.h>

namespace vantor {

// The longest a reader waits for a rewrite before it reads anyway (a writer
// that stopped while alive, for example in a debugger).
constexpr unsigned long kReaderWaitMilliseconds = 10000;

// Held by a reader while it has the file open through `file`.
class ReaderPass {
 public:
  explicit ReaderPass(intptr_t file);
  ReaderPass(const ReaderPass&) = delete;
  ReaderPass& operator=(const ReaderPass&) = delete;
  // Nothing to release: the lock goes when the reader closes the file, which
  // it does next (one system call less on every read).
};

// Held by a rewrite of the file open as `file`: every reader slot, all at
// once when no reader is inside (one call in place of sixteen), else one
// after the other.
class ReaderExclusion {
 public:
  explicit ReaderExclusion(intptr_t file) : file_(file) {}
  ~ReaderExclusion();
  ReaderExclusion(const ReaderExclusion&) = delete;
  ReaderExclusion& operator=(const ReaderExclusion&) = delete;

  // Waits for the readers inside, until `deadline` (NowMilliseconds);
  // false when they did not leave by then.
  bool Take(uint64_t deadline);

 private:
  intptr_t file_;
  uint32_t taken_ = 0;
  bool whole_ = false;  // the slots are held as one range, to be released as one
};

}  // namespace vantor
