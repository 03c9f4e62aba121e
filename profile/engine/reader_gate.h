// Lets the replace step of a save and the library's own readers of the same
// file take turns where an open file cannot be replaced (Wine, Windows
// before POSIX-semantics renames): a reader passes the gate for the moment
// it holds the file open; a save closes the gate only around its replace,
// waits for the readers inside to leave, and opens it again. Readers never
// wait for each other. Where a rename replaces an open file, both are no-ops.
#pragma once

namespace vantor {

// How long a save waits for the readers inside to leave before it tries the
// replace anyway (a reader that died inside never leaves).
constexpr unsigned long kGateDrainMilliseconds = 1000;
// The longest a save keeps a gate closed: the drain, the replace's own retry
// for foreign holders, and room to spare. A gate closed for longer was left
// so by a save that died; readers then go through.
constexpr unsigned long kLongestGateClosureMilliseconds = 4000;

// Held by a reader for as long as it has the file at `path` open.
class ReaderPass {
 public:
  explicit ReaderPass(const char* path);
  ~ReaderPass();
  ReaderPass(const ReaderPass&) = delete;
  ReaderPass& operator=(const ReaderPass&) = delete;

 private:
  [[maybe_unused]] void* slot_ = nullptr;  // the gate passed, when counted (unused where no gate is needed)
};

// Held by a save around the replace of the file at `path`: new readers wait,
// readers inside are waited for (a bounded time, so that a reader that died
// inside cannot hold the gate for ever).
class GateClosure {
 public:
  explicit GateClosure(const char* path);
  ~GateClosure();
  GateClosure(const GateClosure&) = delete;
  GateClosure& operator=(const GateClosure&) = delete;

 private:
  [[maybe_unused]] void* slot_ = nullptr;
};

}  // namespace vantor
