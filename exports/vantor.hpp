/**
 * @file vantor.hpp
 * @brief A header-only C++17 layer over the exports of Vantor.dll.
 *
 * It uses nothing but the functions of vantor.h and the platform, so that a
 * host or plug-in gets RAII start-up, workers, marshalled calls of any
 * callable, timers, plug-ins, the profile as std::string and the library's
 * locks for std::lock_guard and std::scoped_lock.
 *
 * Failure rule, the same for every name of this header:
 * - Constructors that acquire something (Library, Worker, Timer, PlugIn, Lock)
 *   throw vantor::Error when the library refuses; they also let through what
 *   allocating or moving the caller's callable throws.
 * - Every other function returns its result and throws no vantor::Error: the
 *   VantorResult of the underlying export for operations on contexts, timers
 *   and plug-ins; bool for profile writes; std::optional or a caller's default
 *   for profile reads; a null pointer for a function a plug-in lacks. The only
 *   exceptions that can leave them are std::bad_alloc from the strings and
 *   vectors they return, and what copying or moving a caller's callable
 *   throws; a call that cannot allocate its own record gives VANTOR_ERROR.
 *
 * Callables handed to the library (handlers, calls, timer callbacks) run
 * inside the library's dispatching, which no exception may cross: one that
 * throws ends the process through std::terminate.
 *
 * Each module (program or DLL) that includes this header keeps its own table
 * of the calls it has queued; calls queued by one module are reclaimed by that
 * module's Worker and Library objects.
 */
#ifndef VANTOR_HPP
#define VANTOR_HPP

#include "vantor.h"

#if !defined(_WIN32)
#error "vantor.hpp needs a Windows target"
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

/** @brief The C++ layer of Vantor.dll. */
namespace vantor {

/**
 * @brief The name and meaning of a result code.
 * @param result any value; codes the library does not define are named as
 *        unknown.
 * @return a static text such as "VANTOR_ERROR_TIMEOUT: a sent message timed
 *         out"; never null.
 */
inline const char* result_text(VantorResult result) noexcept {
  switch (result) {
    case VANTOR_OK:
      return "VANTOR_OK: success";
    case VANTOR_ERROR:
      return "VANTOR_ERROR: the call failed";
    case VANTOR_ERROR_SYSTEM:
      return "VANTOR_ERROR_SYSTEM: a system call or look-up failed";
    case VANTOR_ERROR_PARAM:
      return "VANTOR_ERROR_PARAM: a required pointer is null";
    case VANTOR_ERROR_TIMEOUT:
      return "VANTOR_ERROR_TIMEOUT: a sent message timed out";
    default:
      return "an unknown Vantor result code";
  }
}

/// @cond VANTOR_DETAIL
namespace detail {

class ResultCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vantor"; }
  std::string message(int value) const override { return result_text(static_cast<VantorResult>(value)); }
};

}  // namespace detail
/// @endcond

/**
 * @brief The error category of VantorResult codes; its messages are those of
 *        result_text().
 * @return one object per module.
 */
inline const std::error_category& result_category() noexcept {
  static const detail::ResultCategory category;
  return category;
}

/**
 * @brief A VantorResult thrown by a constructor of this layer.
 *
 * code() holds the result in result_category(); what() names the export that
 * gave it.
 */
class Error : public std::system_error {
 public:
  /** @brief An error for @p result. @param result the library's result code. */
  explicit Error(VantorResult result)
      : std::system_error(static_cast<int>(result), result_category()), result_(result) {}
  /**
   * @brief An error for @p result that names where it came from.
   * @param result the library's result code.
   * @param where the export or check that failed, named in what().
   */
  Error(VantorResult result, const char* where)
      : std::system_error(static_cast<int>(result), result_category(), where), result_(result) {}
  /** @brief The library's result code. @return the code given to the constructor. */
  VantorResult result() const noexcept { return result_; }

 private:
  VantorResult result_;
};

/**
 * @brief One of the library's recursive locks (VantorCSCreate), usable with
 *        std::lock_guard, std::unique_lock and std::scoped_lock.
 *
 * It satisfies Lockable: try_lock() never waits for another thread that holds
 * the lock through this object; it waits only for code that entered
 * native_handle() directly with VantorCSEnter. The lock is recursive: each
 * lock() or successful try_lock() needs its own unlock().
 */
class Lock {
 public:
  /** @brief Creates the lock. @throws Error when the library cannot make one. */
  Lock() {
    VantorCSCreate(&handle_);
    if (handle_ == nullptr) throw Error(VANTOR_ERROR, "VantorCSCreate");
  }
  /** @brief Deletes the lock, which must not be held. */
  ~Lock() { VantorCSDelete(handle_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  /** @brief Waits until the calling thread holds the lock. */
  void lock() noexcept {
    if (try_lock()) return;
    // The holder keeps the critical section entered; passing through it waits
    // for the holder's unlock.
    do {
      VantorCSEnter(handle_);
      VantorCSLeave(handle_);
    } while (!try_lock());
  }
  /** @brief Takes the lock unless another thread holds it. @return true when taken. */
  bool try_lock() noexcept {
    const DWORD self = ::GetCurrentThreadId();
    if (owner_.load(std::memory_order_acquire) != self) {
      bool expected = false;
      if (!claimed_.compare_exchange_strong(expected, true, std::memory_order_acquire)) return false;
      owner_.store(self, std::memory_order_release);
    }
    VantorCSEnter(handle_);
    ++depth_;
    return true;
  }
  /** @brief Gives up one hold of the lock; the calling thread must hold it. */
  void unlock() noexcept {
    if (--depth_ == 0) {
      owner_.store(0, std::memory_order_release);
      claimed_.store(false, std::memory_order_release);
    }
    VantorCSLeave(handle_);
  }
  /**
   * @brief The library's handle, for exports that take a VantorLockHandle.
   * @return the handle; never null.
   */
  VantorLockHandle native_handle() const noexcept { return handle_; }

 private:
  VantorLockHandle handle_ = nullptr;
  std::atomic<bool> claimed_{false};  // a thread holds the lock through this object
  std::atomic<DWORD> owner_{0};
  unsigned depth_ = 0;  // holds of the owner; only the owner touches it
};

/// @cond VANTOR_DETAIL
namespace detail {

// The layer's own scoped hold of a Lock, so that the header needs no <mutex>.
class Hold {
 public:
  explicit Hold(Lock& lock) noexcept : lock_(lock) { lock_.lock(); }
  ~Hold() { lock_.unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  Lock& lock_;
};

static_assert(sizeof(void*) == sizeof(uint32_t), "Vantor.dll is a 32-bit library");

inline uint32_t pass_pointer(const void* pointer) noexcept {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
template <typename T>
T* unpass_pointer(uint32_t value) noexcept {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

// Where a call was queued; what decides when the layer may call it discarded.
enum class TargetKind : uint8_t { kThread, kMain, kInstance };
struct Target {
  TargetKind kind;
  uint32_t value;  // thread id or instance; 0 for the main context
  bool operator<(const Target& other) const noexcept {
    return kind != other.kind ? kind < other.kind : value < other.value;
  }
  bool operator==(const Target& other) const noexcept { return kind == other.kind && value == other.value; }
};

// A queued call: the caller's callable on the heap, and how to run or drop it.
struct PendingCall {
  void* closure;
  void (*run)(void* closure) noexcept;      // runs it, then destroys it
  void (*destroy)(void* closure) noexcept;  // destroys it unrun
  Target target;
};

using HandlerInvoker = LRESULT (*)(void* handler, HWND, UINT, WPARAM, LPARAM);
struct HandlerEntry {
  std::shared_ptr<void> handler;  // shared with a message being handled
  HandlerInvoker invoke = nullptr;
};

// The module's record of its queued calls and of its workers' handlers. Calls
// carry a 64-bit id in their two arguments, never a pointer: the one that
// takes an id out of `pending` owns the closure, so a call the layer has
// already reclaimed is a no-op if it should run after all.
struct Registry {
  Lock lock;
  uint64_t nextId = 1;
  std::map<uint64_t, PendingCall> pending;
  std::map<uint32_t, uint32_t> instanceThreads;  // bindings made here or seen when a call ran
  std::map<uint32_t, int> destroying;            // threads a Worker is destroying now
  std::map<HWND, HandlerEntry> handlers;
};

inline Registry& registry() {
  static Registry instance;
  return instance;
}

using Discarded = std::vector<PendingCall>;

inline void destroy_all(const Discarded& calls) noexcept {
  for (const PendingCall& call : calls) call.destroy(call.closure);
}

// Under the registry lock: whether a target names a thread a Worker is
// destroying at the moment (its queue may still be running).
inline bool being_destroyed(const Registry& table, const Target& target) {
  uint32_t thread = 0;
  if (target.kind == TargetKind::kThread) {
    thread = target.value;
  } else if (target.kind == TargetKind::kInstance) {
    const auto bound = table.instanceThreads.find(target.value);
    if (bound == table.instanceThreads.end()) return false;
    thread = bound->second;
  } else {
    return false;
  }
  return table.destroying.count(thread) != 0;
}

// Under the registry lock: unlinks the calls for which `dead` holds and that
// were queued before `horizon`.
template <typename Predicate>
void unlink_calls(Registry& table, uint64_t horizon, Predicate dead, Discarded& out) {
  for (auto entry = table.pending.begin(); entry != table.pending.end() && entry->first < horizon;) {
    if (dead(entry->second.target)) {
      out.push_back(entry->second);
      entry = table.pending.erase(entry);
    } else {
      ++entry;
    }
  }
}

inline void VANTOR_API ignore_call(uint32_t, uint32_t) noexcept {}

inline VantorResult deliver(Target target, bool yield, VantorContextCallProc function, uint32_t first,
                            uint32_t second) noexcept {
  if (yield) return VantorYield(function, first, second);
  switch (target.kind) {
    case TargetKind::kThread:
      return VantorChangeContext(target.value, function, first, second);
    case TargetKind::kMain:
      return VantorYieldToMain(function, first, second);
    case TargetKind::kInstance:
      return VantorChangeContextByInstance(target.value, function, first, second);
  }
  return VANTOR_ERROR;
}

// Whether the target's context still takes calls: a no-op call is queued to
// it. A target that refuses has no context window, and the calls queued to
// its window before were dropped with it.
inline bool accepts_calls(Target target) noexcept {
  return deliver(target, false, ignore_call, 0, 0) == VANTOR_OK;
}

// Reclaims the calls queued to every target that no longer has a context,
// except threads a Worker is destroying right now (that Worker reclaims them).
inline void sweep() noexcept {
  Registry* found = nullptr;
  try {
    found = &registry();
  } catch (const Error&) {
    return;  // no table, so nothing queued
  }
  Registry& table = *found;
  std::vector<Target> targets;
  uint64_t horizon = 0;
  try {
    Hold guard(table.lock);
    horizon = table.nextId;
    for (const auto& entry : table.pending) {
      if (!being_destroyed(table, entry.second.target)) targets.push_back(entry.second.target);
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  } catch (const std::bad_alloc&) {
    return;  // nothing reclaimed now; a later sweep tries again
  }
  std::vector<Target> dead;
  try {
    for (const Target& target : targets) {
      if (!accepts_calls(target)) dead.push_back(target);
    }
  } catch (const std::bad_alloc&) {
  }
  if (dead.empty()) return;
  Discarded discarded;
  {
    detail::Hold guard(table.lock);
    try {
      unlink_calls(
          table, horizon,
          [&](const Target& target) {
            for (const Target& gone : dead) {
              if (gone == target) return true;
            }
            return false;
          },
          discarded);
    } catch (const std::bad_alloc&) {
    }
  }
  destroy_all(discarded);
}

// After a VantorShutdown of this layer: when that was the library's last one,
// the main context's window is gone with every call still queued to it.
inline void reclaim_after_shutdown() noexcept {
  if (!accepts_calls(Target{TargetKind::kMain, 0})) sweep();
}

inline void note_instance(Registry& table, uint32_t instance, uint32_t thread) noexcept {
  try {
    table.instanceThreads[instance] = thread;
  } catch (const std::bad_alloc&) {
  }
}

inline void VANTOR_API run_call(uint32_t low, uint32_t high) noexcept {
  const uint64_t id = (static_cast<uint64_t>(high) << 32) | low;
  Registry& table = registry();
  PendingCall call{};
  {
    detail::Hold guard(table.lock);
    const auto entry = table.pending.find(id);
    if (entry == table.pending.end()) return;  // reclaimed already
    call = entry->second;
    table.pending.erase(entry);
    if (call.target.kind == TargetKind::kInstance)
      note_instance(table, call.target.value, ::GetCurrentThreadId());
  }
  call.run(call.closure);
}

template <typename Fn>
void run_closure(void* closure) noexcept {
  std::unique_ptr<Fn> owned(static_cast<Fn*>(closure));
  (*owned)();
}

template <typename Fn>
void destroy_closure(void* closure) noexcept {
  delete static_cast<Fn*>(closure);
}

template <typename F>
VantorResult queue_call(Target target, bool yield, F&& function) {
  using Fn = std::decay_t<F>;
  static_assert(std::is_invocable_v<Fn&>, "a marshalled call takes no arguments");
  Registry* table = nullptr;
  uint64_t id = 0;
  try {
    table = &registry();
    auto closure = std::make_unique<Fn>(std::forward<F>(function));
    detail::Hold guard(table->lock);
    id = table->nextId;
    table->pending.emplace(id, PendingCall{closure.get(), run_closure<Fn>, destroy_closure<Fn>, target});
    ++table->nextId;
    closure.release();  // the table owns it now
  } catch (const std::bad_alloc&) {
    return VANTOR_ERROR;
  } catch (const Error& error) {
    return error.result();
  }
  const VantorResult result =
      deliver(target, yield, run_call, static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
  if (result != VANTOR_OK) {
    PendingCall call{};
    bool taken = false;
    {
      detail::Hold guard(table->lock);
      const auto entry = table->pending.find(id);
      if (entry != table->pending.end()) {
        call = entry->second;
        table->pending.erase(entry);
        taken = true;
      }
    }
    if (taken) call.destroy(call.closure);
  }
  return result;
}

template <typename Handler>
LRESULT invoke_handler(void* handler, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return (*static_cast<Handler*>(handler))(window, message, wParam, lParam);
}

inline LRESULT VANTOR_API handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  Registry& table = registry();
  HandlerEntry entry;
  {
    detail::Hold guard(table.lock);
    const auto found = table.handlers.find(window);
    // Not yet entered (a message before VantorThreadCreate returned): the
    // window's default handling.
    if (found == table.handlers.end()) return 0;
    entry = found->second;
  }
  return entry.invoke(entry.handler.get(), window, message, wParam, lParam);
}

}  // namespace detail
/// @endcond

/**
 * @brief Runs @p function on the context of a thread (VantorChangeContext).
 *
 * The callable (captures included) is moved to the heap and runs later on that
 * thread, inside its message dispatching; it is destroyed there after it ran.
 * If the call is discarded instead (the target's Worker destroyed, or the
 * library shut down, with the call still queued), the callable is destroyed
 * when this layer learns of it: in the Worker's destructor, or in the
 * destructor of the Library that made the last shut-down, which reclaims the
 * calls of every target that then takes no calls (so a call queued to a worker
 * that other code is destroying at that very moment may go unrun).
 * @param thread_id the target context's thread id.
 * @param function a callable taking no arguments; its result is ignored.
 * @return the result of VantorChangeContext: VANTOR_OK when queued, else
 *         VANTOR_ERROR (no such context, or no memory), and the callable is
 *         then destroyed before the return.
 */
template <typename F>
VantorResult call(uint32_t thread_id, F&& function) {
  return detail::queue_call(detail::Target{detail::TargetKind::kThread, thread_id}, false,
                            std::forward<F>(function));
}

/**
 * @brief Runs @p function on the main context (VantorYieldToMain); as call().
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued; VANTOR_ERROR while the library is not started.
 */
template <typename F>
VantorResult call_main(F&& function) {
  return detail::queue_call(detail::Target{detail::TargetKind::kMain, 0}, false, std::forward<F>(function));
}

/**
 * @brief Runs @p function on the context an instance is bound to
 *        (VantorChangeContextByInstance); as call().
 *
 * The layer learns which thread an instance names from bind_instance() and
 * from the first call by that instance that runs; a Worker's destructor
 * reclaims the queued calls of the instances it knows to be bound to it, and
 * the last shut-down reclaims those of every instance whose context is gone.
 * @param instance the instance value the target context is bound to.
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued; VANTOR_ERROR for an unbound instance or one
 *         whose context is gone.
 */
template <typename F>
VantorResult call_instance(uint32_t instance, F&& function) {
  return detail::queue_call(detail::Target{detail::TargetKind::kInstance, instance}, false,
                            std::forward<F>(function));
}

/**
 * @brief Runs @p function on the calling thread's own context after the
 *        message now being handled (VantorYield); as call().
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued; VANTOR_ERROR when the calling thread owns no
 *         context window.
 */
template <typename F>
VantorResult yield(F&& function) {
  return detail::queue_call(
      detail::Target{detail::TargetKind::kThread, static_cast<uint32_t>(::GetCurrentThreadId())}, true,
      std::forward<F>(function));
}

/**
 * @brief Binds an instance value to a thread while that thread lives
 *        (VantorBindInstanceToContext) and tells this layer about it.
 * @param instance a value other than 0, not bound before.
 * @param thread_id the thread; 0 for the calling thread.
 * @return VANTOR_OK, or VANTOR_ERROR for instance 0 or one already bound.
 */
inline VantorResult bind_instance(uint32_t instance, uint32_t thread_id = 0) noexcept {
  if (thread_id == 0) thread_id = ::GetCurrentThreadId();
  const VantorResult result = VantorBindInstanceToContext(instance, thread_id);
  if (result != VANTOR_OK) return result;
  try {
    detail::Registry& table = detail::registry();
    detail::Hold guard(table.lock);
    detail::note_instance(table, instance, thread_id);
  } catch (const Error&) {
  }
  return result;
}

/**
 * @brief One start-up of the library, undone when the object goes.
 *
 * The first Library of the process (or the first VantorStartup of anyone)
 * makes the constructing thread the main context: it must run a message loop,
 * and the object that makes the last shut-down must be destroyed on it. The
 * destructor of the Library that makes the last shut-down reclaims the calls
 * of this module that were still queued to contexts that are now gone.
 * Movable, not copyable; a moved-from Library shuts nothing down.
 */
class Library {
 public:
  /**
   * @brief Starts the library (VantorStartup).
   * @throws Error when the start-up fails; its count is then undone, so the
   *         next Library tries afresh.
   */
  Library() {
    const VantorResult result = VantorStartup();
    if (result != VANTOR_OK) {
      // A failed first start-up still counts; give it back.
      VantorShutdown();
      throw Error(result, "VantorStartup");
    }
  }
  /** @brief Shuts the library down once (VantorShutdown). */
  ~Library() { release(); }
  /** @brief Takes over @p other's start-up. @param other left shutting nothing down. */
  Library(Library&& other) noexcept : started_(std::exchange(other.started_, false)) {}
  /**
   * @brief Shuts down this start-up, if any, and takes over @p other's.
   * @param other left shutting nothing down.
   * @return this Library.
   */
  Library& operator=(Library&& other) noexcept {
    if (this != &other) {
      release();
      started_ = std::exchange(other.started_, false);
    }
    return *this;
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

 private:
  void release() noexcept {
    if (!started_) return;
    started_ = false;
    VantorShutdown();
    detail::reclaim_after_shutdown();
  }

  bool started_ = true;
};

/**
 * @brief A worker thread (VantorThreadCreate) whose message handler is any
 *        callable, destroyed with the object.
 *
 * The handler is called on the worker thread as
 * `LRESULT handler(HWND, UINT, WPARAM, LPARAM)`; a result of 0 hands the
 * message on to DefWindowProcA. Messages that reach the worker before the
 * constructor has entered the handler (only broadcasts can) get the default
 * handling. The destructor stops the worker (VantorThreadDestroy) and
 * reclaims the calls this module queued to it that never ran. Movable, not
 * copyable. Neither the destructor nor a move may run on a thread the worker
 * is blocked on.
 */
class Worker {
 public:
  /**
   * @brief Starts a worker with @p handler.
   * @param handler the message handler described with the class; kept, copied
   *        or moved, until the worker is destroyed.
   * @throws Error when the worker cannot be started.
   */
  template <typename Handler,
            typename = std::enable_if_t<
                !std::is_same_v<std::decay_t<Handler>, Worker> &&
                std::is_invocable_r_v<LRESULT, std::decay_t<Handler>&, HWND, UINT, WPARAM, LPARAM>>>
  explicit Worker(Handler&& handler) {
    using Stored = std::decay_t<Handler>;
    detail::HandlerEntry entry;
    entry.handler = std::make_shared<Stored>(std::forward<Handler>(handler));
    entry.invoke = detail::invoke_handler<Stored>;
    detail::Registry& table = detail::registry();
    uint32_t threadId = 0;
    HWND window = nullptr;
    const VantorResult result = VantorThreadCreate(&threadId, &window, detail::handle_message);
    if (result != VANTOR_OK) throw Error(result, "VantorThreadCreate");
    handler_ = entry.handler.get();
    try {
      detail::Hold guard(table.lock);
      // A window handle may come back for a new window before the Worker of
      // the old one has let go of its entry.
      table.handlers[window] = std::move(entry);
    } catch (...) {
      VantorThreadDestroy(threadId);
      throw;
    }
    threadId_ = threadId;
    window_ = window;
  }
  /** @brief Destroys the worker; see the class. */
  ~Worker() { destroy(); }
  /** @brief Takes over @p other's worker. @param other left with no worker. */
  Worker(Worker&& other) noexcept
      : threadId_(std::exchange(other.threadId_, 0)),
        window_(std::exchange(other.window_, nullptr)),
        handler_(std::exchange(other.handler_, nullptr)) {}
  /**
   * @brief Destroys this worker, if any, and takes over @p other's.
   * @param other left with no worker.
   * @return this Worker.
   */
  Worker& operator=(Worker&& other) noexcept {
    if (this != &other) {
      destroy();
      threadId_ = std::exchange(other.threadId_, 0);
      window_ = std::exchange(other.window_, nullptr);
      handler_ = std::exchange(other.handler_, nullptr);
    }
    return *this;
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /** @brief The worker's thread id. @return the id; 0 for a moved-from Worker. */
  uint32_t thread_id() const noexcept { return threadId_; }
  /** @brief The worker's context window. @return the window; null for a moved-from Worker. */
  HWND window() const noexcept { return window_; }

  /**
   * @brief Sends a message to the worker's handler and waits for it
   *        (VantorSendMessage); the handler's result is not passed back.
   * @param message the message; not VANTOR_WM_CONTEXT_CALL.
   * @param wParam, lParam passed through to the handler.
   * @return VANTOR_OK, or VANTOR_ERROR when the worker is gone.
   */
  VantorResult send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
    return VantorSendMessage(threadId_, message, wParam, lParam);
  }
  /**
   * @brief Sends a message and waits at most @p timeout_ms
   *        (VantorSendMessageTimeout with SMTO_NORMAL).
   * @param message, wParam, lParam the message, as for the other send().
   * @param timeout_ms the longest wait in milliseconds.
   * @param result receives the handler's result when not null.
   * @return VANTOR_OK, VANTOR_ERROR (worker gone), VANTOR_ERROR_TIMEOUT or
   *         VANTOR_ERROR_SYSTEM.
   */
  VantorResult send(UINT message, WPARAM wParam, LPARAM lParam, UINT timeout_ms,
                    LRESULT* result) const noexcept {
    DWORD_PTR answer = 0;
    const VantorResult sent =
        VantorSendMessageTimeout(threadId_, message, wParam, lParam, SMTO_NORMAL, timeout_ms, &answer);
    if (result != nullptr) *result = static_cast<LRESULT>(answer);
    return sent;
  }
  /**
   * @brief Posts a message to the worker's handler (VantorPostMessage).
   * @param message the message; not VANTOR_WM_CONTEXT_CALL.
   * @param wParam, lParam passed through to the handler.
   * @return VANTOR_OK, or VANTOR_ERROR when the worker is gone.
   */
  VantorResult post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
    return VantorPostMessage(threadId_, message, wParam, lParam);
  }
  /**
   * @brief vantor::call() to this worker.
   * @param function a callable taking no arguments; its result is ignored.
   * @return as vantor::call().
   */
  template <typename F>
  VantorResult call(F&& function) const {
    return vantor::call(threadId_, std::forward<F>(function));
  }
  /**
   * @brief vantor::bind_instance() to this worker.
   * @param instance a value other than 0, not bound before.
   * @return as vantor::bind_instance().
   */
  VantorResult bind(uint32_t instance) const noexcept { return bind_instance(instance, threadId_); }

 private:
  void destroy() noexcept {
    if (threadId_ == 0) return;
    const uint32_t threadId = std::exchange(threadId_, 0);
    HWND window = std::exchange(window_, nullptr);
    const void* ownHandler = std::exchange(handler_, nullptr);
    detail::Registry& table = detail::registry();
    {
      detail::Hold guard(table.lock);
      try {
        ++table.destroying[threadId];
      } catch (const std::bad_alloc&) {
      }
    }
    VantorThreadDestroy(threadId);
    detail::HandlerEntry handler;
    detail::Discarded discarded;
    {
      detail::Hold guard(table.lock);
      const auto found = table.handlers.find(window);
      if (found != table.handlers.end() && found->second.handler.get() == ownHandler) {
        handler = std::move(found->second);
        table.handlers.erase(found);
      }
      const auto marked = table.destroying.find(threadId);
      if (marked != table.destroying.end() && --marked->second == 0) table.destroying.erase(marked);
      try {
        detail::unlink_calls(
            table, table.nextId,
            [&](const detail::Target& target) {
              if (target.kind == detail::TargetKind::kThread) return target.value == threadId;
              if (target.kind != detail::TargetKind::kInstance) return false;
              const auto bound = table.instanceThreads.find(target.value);
              return bound != table.instanceThreads.end() && bound->second == threadId;
            },
            discarded);
      } catch (const std::bad_alloc&) {
      }
      // What the layer knew of the thread's bindings goes with its context.
      for (auto bound = table.instanceThreads.begin(); bound != table.instanceThreads.end();) {
        bound = bound->second == threadId ? table.instanceThreads.erase(bound) : std::next(bound);
      }
    }
    detail::destroy_all(discarded);
  }

  uint32_t threadId_ = 0;
  HWND window_ = nullptr;
  const void* handler_ = nullptr;  // tells this Worker's handler entry from a later one
};

/// @cond VANTOR_DETAIL
namespace detail {

enum TimerPhase : int { kTimerPending, kTimerFiring, kTimerDone, kTimerOrphaned };

// Shared by a Timer and its callback; whichever finishes last frees it.
struct TimerState {
  std::atomic<int> phase{kTimerPending};
  uint32_t id = 0;
  DWORD thread = ::GetCurrentThreadId();  // the one the callback runs on
  void* closure = nullptr;
  void (*invoke)(void* closure) = nullptr;
  void (*destroy)(void* closure) noexcept = nullptr;
  TimerState() = default;
  TimerState(const TimerState&) = delete;
  TimerState& operator=(const TimerState&) = delete;
  ~TimerState() {
    if (closure != nullptr) destroy(closure);
  }
};

template <typename Fn>
void invoke_closure(void* closure) {
  (*static_cast<Fn*>(closure))();
}

inline void VANTOR_API fire_timer(uint32_t /*timerId*/, uint32_t userValue) noexcept {
  auto* state = unpass_pointer<TimerState>(userValue);
  int expected = kTimerPending;
  if (!state->phase.compare_exchange_strong(expected, kTimerFiring, std::memory_order_acq_rel)) {
    delete state;  // the Timer went between the expiry and this call
    return;
  }
  state->invoke(state->closure);
  if (state->phase.exchange(kTimerDone, std::memory_order_acq_rel) == kTimerOrphaned) delete state;
}

}  // namespace detail
/// @endcond

/**
 * @brief A one-shot timer (VantorTimerStart) that calls a callable once on
 *        the constructing thread, while that thread dispatches messages.
 *
 * The destructor stops a pending timer; it may run inside the timer's own
 * callback, which then finishes before the callable is destroyed. Movable,
 * not copyable.
 */
class Timer {
 public:
  /**
   * @brief Starts the timer.
   * @param milliseconds the delay, handed to the system unchanged.
   * @param function a callable taking no arguments; kept until the Timer goes.
   * @throws Error when the library cannot start the timer.
   */
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Timer> &&
                                                    std::is_invocable_v<std::decay_t<F>&>>>
  Timer(uint32_t milliseconds, F&& function) {
    using Fn = std::decay_t<F>;
    auto state = std::make_unique<detail::TimerState>();
    state->closure = new Fn(std::forward<F>(function));
    state->invoke = detail::invoke_closure<Fn>;
    state->destroy = detail::destroy_closure<Fn>;
    uint32_t id = 0;
    const VantorResult result =
        VantorTimerStart(&id, milliseconds, detail::fire_timer, detail::pass_pointer(state.get()));
    if (result != VANTOR_OK) throw Error(result, "VantorTimerStart");
    // The callback runs only when this thread dispatches, so not before this.
    state->id = id;
    state_ = state.release();
  }
  /** @brief Stops the timer if it is still pending; see the class. */
  ~Timer() { release(); }
  /** @brief Takes over @p other's timer. @param other left with no timer. */
  Timer(Timer&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  /**
   * @brief Stops this timer, if any, and takes over @p other's.
   * @param other left with no timer.
   * @return this Timer.
   */
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  /**
   * @brief Stops the timer (VantorTimerStop) and destroys the callable.
   * @return VANTOR_OK when it was pending: it never calls back. VANTOR_ERROR
   *         when it has fired, is firing or was stopped already.
   */
  VantorResult stop() noexcept {
    if (state_ == nullptr || VantorTimerStop(state_->id) != VANTOR_OK) return VANTOR_ERROR;
    delete std::exchange(state_, nullptr);
    return VANTOR_OK;
  }
  /** @brief The library's timer id. @return the id; 0 once stopped or moved from. */
  uint32_t id() const noexcept { return state_ != nullptr ? state_->id : 0; }

 private:
  void release() noexcept {
    if (state_ == nullptr) return;
    detail::TimerState* state = std::exchange(state_, nullptr);
    if (VantorTimerStop(state->id) == VANTOR_OK) {
      delete state;
      return;
    }
    // Not pending any more. On its own thread, outside its callback, it has
    // fired or was stopped through its id directly: nothing can call it.
    // Elsewhere it may be firing, and the callback frees the state.
    const int phase = state->phase.exchange(detail::kTimerOrphaned, std::memory_order_acq_rel);
    if (phase == detail::kTimerDone ||
        (phase == detail::kTimerPending && state->thread == ::GetCurrentThreadId())) {
      delete state;
    }
  }

  detail::TimerState* state_ = nullptr;
};

/**
 * @brief A plug-in module loaded by the library (VantorLoadPlugIn) with a list
 *        of its functions, freed (VantorFreePlugIn) when the object goes.
 *
 * When the library's table of 255 plug-ins is full the module still loads,
 * with handle() 0; it then stays loaded for the life of the process. Movable,
 * not copyable.
 */
class PlugIn {
 public:
  /**
   * @brief Loads the module at @p path and resolves @p names in order.
   * @param path the module's file path.
   * @param names the functions to resolve; get() takes their index here.
   * @throws Error when the path does not fit the library's record (259
   *         characters), there are more than 65535 names, or the module
   *         cannot be loaded.
   */
  explicit PlugIn(const std::string& path, const std::vector<std::string>& names = {}) {
    PlugInFindData search{};
    if (path.size() >= sizeof search.filePath) throw Error(VANTOR_ERROR, "PlugIn: path too long");
    if (names.size() > UINT16_MAX) throw Error(VANTOR_ERROR, "PlugIn: too many names");
    path.copy(search.filePath, path.size());
    std::vector<const char*> pointers;
    pointers.reserve(names.size());
    for (const std::string& name : names) pointers.push_back(name.c_str());
    procs_.assign(names.size(), nullptr);
    const VantorResult result =
        VantorLoadPlugIn(&search, static_cast<uint16_t>(names.size()), pointers.data(), procs_.data());
    if (result != VANTOR_OK) throw Error(result, "VantorLoadPlugIn");
    handle_ = search.handle;
  }
  /** @brief Frees the module (VantorFreePlugIn), unless handle() is 0. */
  ~PlugIn() { release(); }
  /** @brief Takes over @p other's module. @param other left with no module. */
  PlugIn(PlugIn&& other) noexcept
      : handle_(std::exchange(other.handle_, 0)), procs_(std::move(other.procs_)) {}
  /**
   * @brief Frees this module, if any, and takes over @p other's.
   * @param other left with no module.
   * @return this PlugIn.
   */
  PlugIn& operator=(PlugIn&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, 0);
      procs_ = std::move(other.procs_);
    }
    return *this;
  }
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  /**
   * @brief The function resolved for the name at @p index, as a pointer to
   *        @p Signature (a function type such as `int WINAPI(int)`).
   * @tparam Signature the function's type; not checked against the module.
   * @param index the position of the name in the constructor's list.
   * @return null when the module does not export that name or @p index is not
   *         below size().
   */
  template <typename Signature>
  Signature* get(std::size_t index) const noexcept {
    static_assert(std::is_function_v<Signature>, "get<Signature> takes a function type");
    if (index >= procs_.size() || procs_[index] == nullptr) return nullptr;
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(procs_[index]));
  }
  /** @brief The number of names given to the constructor. @return that number. */
  std::size_t size() const noexcept { return procs_.size(); }
  /** @brief The library's plug-in handle. @return 1 to 255, or 0; see the class. */
  uint32_t handle() const noexcept { return handle_; }

 private:
  void release() noexcept {
    if (handle_ != 0) VantorFreePlugIn(std::exchange(handle_, 0));
  }

  uint32_t handle_ = 0;
  std::vector<FARPROC> procs_;
};

/**
 * @brief The full paths of the plug-in files of one kind (VantorFindPlugIn or
 *        VantorFindPlugInEx, then VantorFindPlugInClose).
 *
 * Searches may overlap and run on several threads: each continues in its own
 * record's directory.
 * @param kind a kind code of the library's table, such as 12.
 * @param directory the directory to search; std::nullopt for the library's own.
 * @return the paths in the order the system gives them; empty for an unknown
 *         kind or when nothing matches.
 */
inline std::vector<std::string> find_plugins(uint32_t kind,
                                             const std::optional<std::string>& directory = {}) {
  PlugInFindData search{};
  search.findHandle = INVALID_HANDLE_VALUE;
  search.kind = kind;
  const char* where = directory ? directory->c_str() : nullptr;
  std::vector<std::string> paths;
  auto next = [&] {
    return where != nullptr ? VantorFindPlugInEx(&search, where) : VantorFindPlugIn(&search);
  };
  for (VantorResult found = next(); found == VANTOR_OK; found = next()) paths.emplace_back(search.filePath);
  if (search.findHandle != INVALID_HANDLE_VALUE) VantorFindPlugInClose(&search);
  return paths;
}

/**
 * @brief The library's own profile ("zebqrv.dat", where the start-up located
 *        it) or a named INI file, read and written through the library.
 *
 * A Profile is a small value: the path of a named file, or none for the
 * library's own. Reads give the default or std::nullopt when the file, the
 * section or the key is missing; writes give true when the file was written.
 * Nothing is thrown.
 */
class Profile {
 public:
  /** @brief The library's own profile. */
  Profile() = default;
  /**
   * @brief The file at @p path (the library's "Private" functions).
   * @param path the file's path, handed to the library unchanged.
   * @return a Profile of that file.
   */
  static Profile file(std::string path) { return Profile(std::move(path)); }
  /**
   * @brief The file @p file_name beside the library, or in the registered
   *        directory when only there it is readable
   *        (VantorPrivateIntializeProfile).
   * @param file_name the file's name.
   * @return a Profile of the path found there; its path is empty when no
   *         candidate fits the library's path buffer.
   */
  static Profile locate(const std::string& file_name) {
    char path[MAX_PATH] = {};
    VantorPrivateIntializeProfile(file_name.c_str(), path, static_cast<int32_t>(sizeof path));
    return Profile(std::string(path));
  }

  /**
   * @brief The named file's path.
   * @return the path; std::nullopt for the library's own profile.
   */
  const std::optional<std::string>& path() const noexcept { return path_; }

  /**
   * @brief A value as text.
   * @param section the section. @param key the key.
   * @return std::nullopt when the key (or section, or file) is missing, an
   *         empty string for a key with an empty value. One pair of enclosing
   *         quotes is removed, as the library reads.
   */
  std::optional<std::string> get_string(const std::string& section, const std::string& key) const {
    std::string value = read(section.c_str(), key.c_str(), "", kValueSlack);
    if (!value.empty()) return value;
    // Empty or missing: only a missing key leaves the default in place.
    if (read(section.c_str(), key.c_str(), kMissing, kValueSlack) == kMissing) return std::nullopt;
    return std::string();
  }
  /**
   * @brief A value as text, or @p fallback when it is missing.
   * @param section the section. @param key the key.
   * @param fallback the text for a missing key (not for an empty value).
   * @return the value, or @p fallback.
   */
  std::string get_string(const std::string& section, const std::string& key,
                         const std::string& fallback) const {
    return get_string(section, key).value_or(fallback);
  }
  /**
   * @brief A value as a number, as the library reads it (decimal or 0x hex,
   *        leading digits only).
   * @param section the section. @param key the key.
   * @param fallback the number for a missing, empty or "NONE" value.
   * @return the value, or @p fallback when it is missing, empty or "NONE".
   */
  int get_int(const std::string& section, const std::string& key, int fallback) const {
    return path_ ? VantorGetPrivateProfileInt(section.c_str(), key.c_str(), fallback, path_->c_str())
                 : VantorGetProfileInt(section.c_str(), key.c_str(), fallback);
  }
  /**
   * @brief The section names, in file order, duplicates included.
   * @return the names; empty when the file is missing or has no section.
   */
  std::vector<std::string> sections() const { return split(read(nullptr, nullptr, "", kListSlack)); }
  /**
   * @brief The keys of @p section, in file order, duplicates included.
   * @param section the section.
   * @return the keys; empty when the section or the file is missing.
   */
  std::vector<std::string> keys(const std::string& section) const {
    return split(read(section.c_str(), nullptr, "", kListSlack));
  }

  /**
   * @brief Writes a value.
   * @param section the section. @param key the key. @param value the text.
   * @return true when the file was written.
   */
  bool write_string(const std::string& section, const std::string& key, const std::string& value) const {
    return write(section.c_str(), key.c_str(), value.c_str());
  }
  /**
   * @brief Writes a number as decimal text.
   * @param section the section. @param key the key. @param value the number.
   * @return true when the file was written.
   */
  bool write_int(const std::string& section, const std::string& key, int value) const {
    return path_ ? VantorWritePrivateProfileInt(section.c_str(), key.c_str(), value, path_->c_str()) != 0
                 : VantorWriteProfileInt(section.c_str(), key.c_str(), value) != 0;
  }
  /**
   * @brief Removes a key.
   * @param section the section. @param key the key.
   * @return true when the file was written.
   */
  bool remove_key(const std::string& section, const std::string& key) const {
    return write(section.c_str(), key.c_str(), nullptr);
  }
  /**
   * @brief Removes a whole section of the library's own profile.
   * @param section the section.
   * @return true when the file was written; always false for a named file,
   *         whose writer refuses a null key.
   */
  bool remove_section(const std::string& section) const { return write(section.c_str(), nullptr, nullptr); }

 private:
  static constexpr const char* kMissing = "\x01";  // a default no stored value leaves in place
  static constexpr uint32_t kFirstBuffer = 256;
  static constexpr uint32_t kLargestBuffer = 1u << 20;
  static constexpr uint32_t kValueSlack = 1;  // a cut value fills all but the terminator
  static constexpr uint32_t kListSlack = 2;   // a cut list fills all but two

  explicit Profile(std::string path) : path_(std::move(path)) {}

  int32_t read_into(const char* section, const char* key, const char* fallback, char* out,
                    uint32_t size) const {
    return path_ ? VantorGetPrivateProfileString(section, key, fallback, out, size, path_->c_str())
                 : VantorGetProfileString(section, key, fallback, out, size);
  }

  // The text of one read, in a buffer that grows while the result fills it.
  // Lists keep their separating terminators.
  std::string read(const char* section, const char* key, const char* fallback, uint32_t slack) const {
    std::vector<char> buffer;
    for (uint32_t size = kFirstBuffer;; size *= 2) {
      buffer.assign(size, '\0');
      const int32_t count = read_into(section, key, fallback, buffer.data(), size);
      const uint32_t used = count > 0 ? static_cast<uint32_t>(count) : 0;
      if (used + slack < size || size >= kLargestBuffer) {
        if (slack == kValueSlack) return std::string(buffer.data());
        return std::string(buffer.data(), used < size ? used : size);
      }
    }
  }

  static std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
      const std::size_t end = list.find('\0', start);
      if (end == start) break;
      names.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return names;
  }

  bool write(const char* section, const char* key, const char* value) const {
    return path_ ? VantorWritePrivateProfileString(section, key, value, path_->c_str()) != 0
                 : VantorWriteProfileString(section, key, value) != 0;
  }

  std::optional<std::string> path_;
};

}  // namespace vantor

#endif  // VANTOR_HPP
