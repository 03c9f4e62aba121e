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
 * - Every other function returns its result, marked `[[nodiscard]]`, and
 *   throws no vantor::Error: the VantorResult of the underlying export for
 *   operations on contexts, timers and plug-ins (compare it with
 *   vantor::errc through std::error_code, or with the VANTOR_ codes); bool for
 *   profile writes; std::optional or a caller's default for profile reads; a
 *   null pointer for a function a plug-in lacks. The only exceptions that can
 *   leave them are std::bad_alloc from the strings and vectors they return,
 *   and what copying or moving a caller's callable throws; a call that cannot
 *   allocate its closure gives VANTOR_ERROR.
 *
 * Callables handed to the library (handlers, calls, timer callbacks) run
 * inside the library's dispatching, which no exception may cross: one that
 * throws ends the process through std::terminate.
 *
 * A marshalled call's closure lives on the heap until the library calls its
 * run (which runs it, then destroys it) or its discard (which destroys it
 * unrun); the library calls exactly one of them for every call it accepted,
 * whichever module queued it (VantorChangeContextEx states where and when).
 * The layer keeps no table of calls of its own.
 */
#ifndef VANTOR_HPP
#define VANTOR_HPP

/* MSVC states the language in _MSVC_LANG; its __cplusplus says 199711L
 * unless /Zc:__cplusplus is given. */
#if !defined(__cplusplus) || !(__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "vantor.hpp needs C++17 or later; C and older C++ use vantor.h"
#endif
// The rest only from C++17 on, so that the #error is all a compiler says.
#if defined(__cplusplus) && (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))

#include "vantor.h"

#if !defined(_WIN32)
#error "vantor.hpp needs a Windows target"
#endif

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
[[nodiscard]] inline const char* result_text(VantorResult result) noexcept {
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

/**
 * @brief The library's failure codes as an error-code enum:
 *        `std::error_code ec = vantor::errc::timeout;` works and compares
 *        equal to the same code made from a VantorResult.
 */
enum class errc : int32_t {
  error = static_cast<int32_t>(VANTOR_ERROR),            ///< VANTOR_ERROR: the call failed
  system = static_cast<int32_t>(VANTOR_ERROR_SYSTEM),    ///< VANTOR_ERROR_SYSTEM
  param = static_cast<int32_t>(VANTOR_ERROR_PARAM),      ///< VANTOR_ERROR_PARAM
  timeout = static_cast<int32_t>(VANTOR_ERROR_TIMEOUT),  ///< VANTOR_ERROR_TIMEOUT
};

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
[[nodiscard]] inline const std::error_category& result_category() noexcept {
  static const detail::ResultCategory category;
  return category;
}

/**
 * @brief @p code in result_category(), for std::error_code.
 * @param code one of the library's failure codes.
 * @return the error code; found by argument-dependent lookup.
 */
[[nodiscard]] inline std::error_code make_error_code(errc code) noexcept {
  return std::error_code(static_cast<int>(code), result_category());
}

/**
 * @brief A VantorResult as a std::error_code: false (no error) for VANTOR_OK.
 * @param result any result of the library.
 * @return the code; it compares equal to the matching vantor::errc.
 */
[[nodiscard]] inline std::error_code to_error_code(VantorResult result) noexcept {
  if (result == VANTOR_OK) return std::error_code();
  return std::error_code(static_cast<int>(result), result_category());
}

}  // namespace vantor

/// @cond VANTOR_DETAIL
namespace std {
template <>
struct is_error_code_enum<vantor::errc> : true_type {};
}  // namespace std
/// @endcond

namespace vantor {

/**
 * @brief A failure thrown by a constructor of this layer.
 *
 * code() holds the library's result in result_category(); what() names the
 * call that failed, the result, the system's last error where there is one and
 * the path where one was given.
 */
class Error : public std::system_error {
 public:
  /** @brief An error for @p result. @param result the library's result code. */
  explicit Error(VantorResult result)
      : std::system_error(static_cast<int>(result), result_category()), result_(result), lastError_(0) {}
  /**
   * @brief An error for @p result, with where it came from.
   * @param result the library's result code.
   * @param call the export or check that failed, named in what().
   * @param last_error the system's last error for the failure; 0 for none.
   * @param path the file the call was about; empty for none.
   */
  Error(VantorResult result, const char* call, DWORD last_error = 0, std::string path = {})
      : std::system_error(static_cast<int>(result), result_category(), describe(call, last_error, path)),
        result_(result),
        call_(call != nullptr ? call : ""),
        lastError_(last_error),
        path_(std::move(path)) {}
  /** @brief The library's result code. @return the code given to the constructor. */
  [[nodiscard]] VantorResult result() const noexcept { return result_; }
  /** @brief The call that failed. @return its name; empty when none was given. */
  [[nodiscard]] const std::string& call() const noexcept { return call_; }
  /** @brief The system's last error of the failure. @return the error; 0 for none. */
  [[nodiscard]] DWORD last_error() const noexcept { return lastError_; }
  /** @brief The path the call was about. @return the path; empty for none. */
  [[nodiscard]] const std::string& path() const noexcept { return path_; }

 private:
  static std::string describe(const char* call, DWORD last_error, const std::string& path) {
    std::string text = call != nullptr ? call : "";
    if (last_error != 0)
      text += (text.empty() ? "" : ", ") + std::string("system error ") + std::to_string(last_error);
    if (!path.empty()) text += (text.empty() ? "" : ", ") + std::string("path \"") + path + "\"";
    return text;
  }

  VantorResult result_;
  std::string call_;
  DWORD lastError_;
  std::string path_;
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
  [[nodiscard]] bool try_lock() noexcept {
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
  [[nodiscard]] VantorLockHandle native_handle() const noexcept { return handle_; }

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

// A pointer through a pointer-sized argument of the library, and back.
inline uintptr_t pass_pointer(const void* pointer) noexcept { return reinterpret_cast<uintptr_t>(pointer); }
template <typename T>
T* unpass_pointer(uintptr_t value) noexcept {
  return reinterpret_cast<T*>(value);
}

// A marshalled call's closure: the library calls exactly one of these.
template <typename Fn>
void VANTOR_API run_closure(void* closure) noexcept {
  std::unique_ptr<Fn> owned(static_cast<Fn*>(closure));
  (*owned)();
}
template <typename Fn>
void VANTOR_API discard_closure(void* closure) noexcept {
  delete static_cast<Fn*>(closure);
}

// Moves the callable to the heap and hands it to `post` (one of the Ex
// exports, bound to its target); the closure is the library's once accepted.
template <typename F, typename Post>
VantorResult queue_call(F&& function, Post post) {
  using Fn = std::decay_t<F>;
  static_assert(std::is_invocable_v<Fn&>, "a marshalled call takes no arguments");
  std::unique_ptr<Fn> closure;
  try {
    closure = std::make_unique<Fn>(std::forward<F>(function));
  } catch (const std::bad_alloc&) {
    return VANTOR_ERROR;
  }
  const VantorResult result = post(run_closure<Fn>, discard_closure<Fn>, closure.get());
  if (result == VANTOR_OK) (void)closure.release();  // refused: still ours, destroyed here
  return result;
}

using HandlerInvoker = LRESULT (*)(void* handler, HWND, UINT, WPARAM, LPARAM);
struct HandlerEntry {
  std::shared_ptr<void> handler;  // shared with a message being handled
  HandlerInvoker invoke = nullptr;
};

// The module's workers' handlers by window: the library's handler has no
// value of the caller's, only the window.
struct Registry {
  Lock lock;
  std::map<HWND, HandlerEntry> handlers;
};

inline Registry& registry() {
  static Registry instance;
  return instance;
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

// Milliseconds for the library, rounded up and capped below INFINITE.
template <typename Rep, typename Period>
UINT to_milliseconds(std::chrono::duration<Rep, Period> duration) noexcept {
  if (duration <= duration.zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  constexpr auto kLongest = static_cast<decltype(milliseconds)>(INFINITE - 1);
  return milliseconds >= kLongest ? static_cast<UINT>(kLongest) : static_cast<UINT>(milliseconds);
}

}  // namespace detail
/// @endcond

/**
 * @brief Runs @p function on the context of a thread (VantorChangeContextEx).
 *
 * The callable (captures included) is moved to the heap and runs later on that
 * thread, inside its message dispatching, and is destroyed there after it ran.
 * If the call never runs (its worker ends, the last shut-down comes first),
 * the library has it destroyed unrun, on the thread and at the moment
 * VantorChangeContextEx states: a worker's calls on its thread as it ends,
 * before its Worker's destructor returns; the main context's in the last
 * shut-down.
 * @param thread_id the target context's thread id.
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued, else VANTOR_ERROR (no such context, or no
 *         memory), and the callable is then destroyed before the return.
 */
template <typename F>
[[nodiscard]] VantorResult call(uint32_t thread_id, F&& function) {
  return detail::queue_call(
      std::forward<F>(function),
      [thread_id](VantorCallRun run, VantorCallDiscard discard, void* closure) noexcept {
        return VantorChangeContextEx(thread_id, run, discard, closure);
      });
}

/**
 * @brief Runs @p function on the main context (VantorYieldToMainEx); as call().
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued; VANTOR_ERROR while the library is not started.
 */
template <typename F>
[[nodiscard]] VantorResult call_main(F&& function) {
  return detail::queue_call(std::forward<F>(function), VantorYieldToMainEx);
}

/**
 * @brief Runs @p function on the context an instance is bound to
 *        (VantorChangeContextByInstanceEx); as call().
 * @param instance the instance value the target context is bound to.
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued; VANTOR_ERROR for an unbound instance or one
 *         whose context is gone.
 */
template <typename F>
[[nodiscard]] VantorResult call_instance(uint32_t instance, F&& function) {
  return detail::queue_call(std::forward<F>(function),
                            [instance](VantorCallRun run, VantorCallDiscard discard, void* closure) noexcept {
                              return VantorChangeContextByInstanceEx(instance, run, discard, closure);
                            });
}

/**
 * @brief Runs @p function on the calling thread's own context after the
 *        message now being handled (VantorYieldEx); as call().
 * @param function a callable taking no arguments; its result is ignored.
 * @return VANTOR_OK when queued; VANTOR_ERROR when the calling thread owns no
 *         context window.
 */
template <typename F>
[[nodiscard]] VantorResult yield(F&& function) {
  return detail::queue_call(std::forward<F>(function), VantorYieldEx);
}

/**
 * @brief Binds an instance value to a thread while that thread lives
 *        (VantorBindInstanceToContext).
 * @param instance a value other than 0, not bound before.
 * @param thread_id the thread; 0 for the calling thread.
 * @return VANTOR_OK, or VANTOR_ERROR for instance 0 or one already bound.
 */
[[nodiscard]] inline VantorResult bind_instance(uint32_t instance, uint32_t thread_id = 0) noexcept {
  return VantorBindInstanceToContext(instance, thread_id);
}

/**
 * @brief One start-up of the library, undone when the object goes.
 *
 * The first Library of the process (or the first VantorStartup of anyone)
 * makes the constructing thread the main context: it must run a message loop,
 * and the object that makes the last shut-down must be destroyed on it. The
 * last shut-down has the calls still queued to the main context destroyed
 * unrun before it returns. Movable, not copyable; a moved-from Library shuts
 * nothing down.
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
    if (std::exchange(started_, false)) VantorShutdown();
  }

  bool started_ = true;
};

/**
 * @brief What Worker::send() gives: the library's result and, when it is
 *        VANTOR_OK, the handler's result.
 */
struct [[nodiscard]] SendResult {
  VantorResult code = VANTOR_ERROR;  ///< VANTOR_OK, or why the message was not handled
  LRESULT value = 0;                 ///< the handler's result; 0 unless code is VANTOR_OK
  /** @brief Whether the handler ran. @return code == VANTOR_OK. */
  explicit operator bool() const noexcept { return code == VANTOR_OK; }
  /** @brief The handler's result. @return it; std::nullopt when it did not run. */
  [[nodiscard]] std::optional<LRESULT> result() const noexcept {
    return code == VANTOR_OK ? std::optional<LRESULT>(value) : std::nullopt;
  }
  /** @brief The code as a std::error_code. @return empty for VANTOR_OK. */
  [[nodiscard]] std::error_code error() const noexcept { return to_error_code(code); }
};

/**
 * @brief A worker thread (VantorThreadCreate) whose message handler is any
 *        callable, destroyed with the object.
 *
 * The handler is called on the worker thread as
 * `LRESULT handler(HWND, UINT, WPARAM, LPARAM)`; a result of 0 hands the
 * message on to DefWindowProcA. Messages that reach the worker before the
 * constructor has entered the handler (only broadcasts can) get the default
 * handling. The destructor stops the worker (VantorThreadDestroy); the calls
 * still queued to it are destroyed unrun on the worker thread as it ends.
 * Movable, not copyable. Neither the destructor nor a move may run on a thread
 * the worker is blocked on.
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
  [[nodiscard]] uint32_t thread_id() const noexcept { return threadId_; }
  /** @brief The worker's context window. @return the window; null for a moved-from Worker. */
  [[nodiscard]] HWND window() const noexcept { return window_; }

  /**
   * @brief Sends a message to the worker's handler and waits for it, handling
   *        the messages sent to the calling thread meanwhile
   *        (VantorSendMessageTimeout with SMTO_NORMAL and no time limit).
   * @param message the message; not VANTOR_WM_CONTEXT_CALL.
   * @param wParam, lParam passed through to the handler.
   * @return the handler's result with VANTOR_OK; VANTOR_ERROR when the worker
   *         is gone, VANTOR_ERROR_SYSTEM when the system failed the send.
   */
  SendResult send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
    return send_within(message, wParam, lParam, INFINITE);
  }
  /**
   * @brief Sends a message and waits at most @p timeout
   *        (VantorSendMessageTimeout with SMTO_NORMAL).
   * @param message, wParam, lParam the message, as for the other send().
   * @param timeout the longest wait, rounded up to whole milliseconds.
   * @return the handler's result with VANTOR_OK; VANTOR_ERROR (worker gone),
   *         VANTOR_ERROR_TIMEOUT or VANTOR_ERROR_SYSTEM without one.
   */
  template <typename Rep, typename Period>
  SendResult send(UINT message, WPARAM wParam, LPARAM lParam,
                  std::chrono::duration<Rep, Period> timeout) const noexcept {
    return send_within(message, wParam, lParam, detail::to_milliseconds(timeout));
  }
  /**
   * @brief Posts a message to the worker's handler (VantorPostMessage).
   * @param message the message; not VANTOR_WM_CONTEXT_CALL.
   * @param wParam, lParam passed through to the handler.
   * @return VANTOR_OK, or VANTOR_ERROR when the worker is gone.
   */
  [[nodiscard]] VantorResult post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
    return VantorPostMessage(threadId_, message, wParam, lParam);
  }
  /**
   * @brief vantor::call() to this worker.
   * @param function a callable taking no arguments; its result is ignored.
   * @return as vantor::call().
   */
  template <typename F>
  [[nodiscard]] VantorResult call(F&& function) const {
    return vantor::call(threadId_, std::forward<F>(function));
  }
  /**
   * @brief vantor::bind_instance() to this worker.
   * @param instance a value other than 0, not bound before.
   * @return as vantor::bind_instance().
   */
  [[nodiscard]] VantorResult bind(uint32_t instance) const noexcept {
    return bind_instance(instance, threadId_);
  }

 private:
  SendResult send_within(UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs) const noexcept {
    DWORD_PTR answer = 0;
    SendResult sent;
    sent.code = VantorSendMessageTimeout(threadId_, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer);
    if (sent.code == VANTOR_OK) sent.value = static_cast<LRESULT>(answer);
    return sent;
  }

  void destroy() noexcept {
    if (threadId_ == 0) return;
    const uint32_t threadId = std::exchange(threadId_, 0);
    HWND window = std::exchange(window_, nullptr);
    const void* ownHandler = std::exchange(handler_, nullptr);
    VantorThreadDestroy(threadId);
    detail::Registry& table = detail::registry();
    detail::HandlerEntry handler;  // released after the lock
    detail::Hold guard(table.lock);
    const auto found = table.handlers.find(window);
    if (found != table.handlers.end() && found->second.handler.get() == ownHandler) {
      handler = std::move(found->second);
      table.handlers.erase(found);
    }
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
void destroy_closure(void* closure) noexcept {
  delete static_cast<Fn*>(closure);
}

template <typename Fn>
void invoke_closure(void* closure) {
  (*static_cast<Fn*>(closure))();
}

inline void VANTOR_API fire_timer(uint32_t /*timerId*/, uintptr_t userValue) noexcept {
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
   * @param delay the delay, rounded up to whole milliseconds.
   * @param function a callable taking no arguments; kept until the Timer goes.
   * @throws Error when the library cannot start the timer.
   */
  template <typename Rep, typename Period, typename F,
            typename = std::enable_if_t<std::is_invocable_v<std::decay_t<F>&>>>
  Timer(std::chrono::duration<Rep, Period> delay, F&& function)
      : Timer(detail::to_milliseconds(delay), std::forward<F>(function)) {}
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
  [[nodiscard]] VantorResult stop() noexcept {
    if (state_ == nullptr || VantorTimerStop(state_->id) != VANTOR_OK) return VANTOR_ERROR;
    delete std::exchange(state_, nullptr);
    return VANTOR_OK;
  }
  /** @brief The library's timer id. @return the id; 0 once stopped or moved from. */
  [[nodiscard]] uint32_t id() const noexcept { return state_ != nullptr ? state_->id : 0; }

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
   * @param names the functions to resolve; get() takes their index here, or
   *        the name itself.
   * @throws Error when the path does not fit the library's record (259
   *         characters) or holds a NUL character, a name holds a NUL
   *         character, there are more than 65535 names, or the module cannot
   *         be loaded (with the system's last error and the path).
   */
  explicit PlugIn(std::string_view path, std::vector<std::string> names = {}) : names_(std::move(names)) {
    PlugInFindData search{};
    const std::string file(path);
    if (path.size() >= sizeof search.filePath) throw Error(VANTOR_ERROR, "PlugIn: path too long", 0, file);
    if (path.find('\0') != std::string_view::npos)
      throw Error(VANTOR_ERROR, "PlugIn: NUL in the path", 0, file);
    if (names_.size() > UINT16_MAX) throw Error(VANTOR_ERROR, "PlugIn: too many names", 0, file);
    path.copy(search.filePath, path.size());
    std::vector<const char*> pointers;
    pointers.reserve(names_.size());
    for (const std::string& name : names_) {
      if (name.find('\0') != std::string::npos) throw Error(VANTOR_ERROR, "PlugIn: NUL in a name", 0, file);
      pointers.push_back(name.c_str());
    }
    procs_.assign(names_.size(), nullptr);
    ::SetLastError(0);
    const VantorResult result =
        VantorLoadPlugIn(&search, static_cast<uint16_t>(names_.size()), pointers.data(), procs_.data());
    if (result != VANTOR_OK) throw Error(result, "VantorLoadPlugIn", ::GetLastError(), file);
    handle_ = search.handle;
  }
  /** @brief Frees the module (VantorFreePlugIn), unless handle() is 0. */
  ~PlugIn() { release(); }
  /** @brief Takes over @p other's module. @param other left with no module. */
  PlugIn(PlugIn&& other) noexcept
      : handle_(std::exchange(other.handle_, 0)),
        names_(std::move(other.names_)),
        procs_(std::move(other.procs_)) {}
  /**
   * @brief Frees this module, if any, and takes over @p other's.
   * @param other left with no module.
   * @return this PlugIn.
   */
  PlugIn& operator=(PlugIn&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, 0);
      names_ = std::move(other.names_);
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
  [[nodiscard]] Signature* get(std::size_t index) const noexcept {
    static_assert(std::is_function_v<Signature>, "get<Signature> takes a function type");
    if (index >= procs_.size() || procs_[index] == nullptr) return nullptr;
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(procs_[index]));
  }
  /**
   * @brief The function resolved for @p name, as get(std::size_t) does for
   *        its index; the first of equal names counts.
   * @tparam Signature the function's type; not checked against the module.
   * @param name a name given to the constructor, compared exactly.
   * @return null when @p name was not given or the module does not export it.
   */
  template <typename Signature>
  [[nodiscard]] Signature* get(std::string_view name) const noexcept {
    for (std::size_t index = 0; index < names_.size(); ++index) {
      if (names_[index] == name) return get<Signature>(index);
    }
    return nullptr;
  }
  /** @brief The number of names given to the constructor. @return that number. */
  [[nodiscard]] std::size_t size() const noexcept { return procs_.size(); }
  /** @brief The library's plug-in handle. @return 1 to 255, or 0; see the class. */
  [[nodiscard]] uint32_t handle() const noexcept { return handle_; }

 private:
  void release() noexcept {
    if (handle_ != 0) VantorFreePlugIn(std::exchange(handle_, 0));
  }

  uint32_t handle_ = 0;
  std::vector<std::string> names_;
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
[[nodiscard]] inline std::vector<std::string> find_plugins(uint32_t kind,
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
 * @brief The longest section, key or value, in characters, that the library
 *        reads and writes; a write of a longer one is refused.
 */
inline constexpr std::size_t kMaxProfileText = 4095;

/**
 * @brief The library's own profile ("zebqrv.dat", where the start-up located
 *        it) or a named INI file, read and written through the library.
 *
 * A Profile is a small value: the path of a named file, or none for the
 * library's own. Names and values are std::string_view; one that holds a NUL
 * character is refused (a read gives std::nullopt or the fallback, a write
 * false), since the library would see only the text before it. Reads give the
 * default or std::nullopt when the file, the section or the key is missing;
 * writes give true when the file was written, and false for a section, key or
 * value longer than kMaxProfileText characters or holding a line end, a key
 * line (key, '=' and value) longer than 8190 characters, or a file that
 * cannot be written. Nothing is thrown but std::bad_alloc.
 */
class Profile {
 public:
  /** @brief The library's own profile. */
  Profile() = default;
  /**
   * @brief The file at @p path (the library's "Private" functions).
   * @param path the file's path, handed to the library unchanged; one with a
   *        NUL character names no file, and every read and write fails.
   * @return a Profile of that file.
   */
  [[nodiscard]] static Profile file(std::string_view path) { return Profile(std::string(path)); }
  /**
   * @brief The file @p file_name beside the library, or in the registered
   *        directory when only there it is readable
   *        (VantorPrivateIntializeProfile).
   * @param file_name the file's name.
   * @return a Profile of the path found there; its path is empty when no
   *         candidate fits the library's path buffer or the name holds a NUL.
   */
  [[nodiscard]] static Profile locate(std::string_view file_name) {
    char path[MAX_PATH] = {};
    if (const auto name = text(file_name)) {
      VantorPrivateIntializeProfile(name->c_str(), path, static_cast<int32_t>(sizeof path));
    }
    return Profile(std::string(path));
  }

  /**
   * @brief The named file's path.
   * @return the path; std::nullopt for the library's own profile.
   */
  [[nodiscard]] const std::optional<std::string>& path() const noexcept { return path_; }

  /**
   * @brief A value as text.
   * @param section the section. @param key the key.
   * @return std::nullopt when the key (or section, or file) is missing or a
   *         name holds a NUL, an empty string for a key with an empty value.
   *         One pair of enclosing quotes is removed, as the library reads.
   */
  [[nodiscard]] std::optional<std::string> get_string(std::string_view section, std::string_view key) const {
    const auto names = both(section, key);
    if (!names || !usable()) return std::nullopt;
    std::string value = read(names->first.c_str(), names->second.c_str(), "", kValueSlack);
    if (!value.empty()) return value;
    // Empty or missing: only a missing key leaves the default in place.
    if (read(names->first.c_str(), names->second.c_str(), kMissing, kValueSlack) == kMissing) {
      return std::nullopt;
    }
    return std::string();
  }
  /**
   * @brief A value as text, or @p fallback when it is missing.
   * @param section the section. @param key the key.
   * @param fallback the text for a missing key (not for an empty value).
   * @return the value, or @p fallback.
   */
  [[nodiscard]] std::string get_string(std::string_view section, std::string_view key,
                                       std::string_view fallback) const {
    if (auto value = get_string(section, key)) return std::move(*value);
    return std::string(fallback);
  }
  /**
   * @brief A value as a number, as the library reads it (decimal or 0x hex,
   *        leading digits only: "12abc" gives 12).
   * @param section the section. @param key the key.
   * @param fallback the number for a missing, empty or "NONE" value.
   * @return the value, or @p fallback when it is missing, empty or "NONE".
   */
  [[nodiscard]] int get_int(std::string_view section, std::string_view key, int fallback) const {
    const auto names = both(section, key);
    if (!names || !usable()) return fallback;
    return path_ ? VantorGetPrivateProfileInt(names->first.c_str(), names->second.c_str(), fallback,
                                              path_->c_str())
                 : VantorGetProfileInt(names->first.c_str(), names->second.c_str(), fallback);
  }
  /**
   * @brief A value that is wholly a number: an optional sign and decimal
   *        digits within the range of int32_t, or "0x" and one to eight hex
   *        digits (taken as the 32 bits of the number, as the library reads).
   * @param section the section. @param key the key.
   * @return the number; std::nullopt when the value is missing, empty, or not
   *         wholly a number ("12abc", "1 2", "0x", a decimal out of range).
   */
  [[nodiscard]] std::optional<int32_t> get_int_strict(std::string_view section, std::string_view key) const {
    const std::optional<std::string> value = get_string(section, key);
    if (!value) return std::nullopt;
    return parse_strict(*value);
  }
  /**
   * @brief The section names, in file order, duplicates included.
   * @return the names; empty when the file is missing or has no section.
   */
  [[nodiscard]] std::vector<std::string> sections() const {
    if (!usable()) return {};
    return split(read(nullptr, nullptr, "", kListSlack));
  }
  /**
   * @brief The keys of @p section, in file order, duplicates included.
   * @param section the section.
   * @return the keys; empty when the section or the file is missing, or the
   *         name holds a NUL.
   */
  [[nodiscard]] std::vector<std::string> keys(std::string_view section) const {
    const auto name = text(section);
    if (!name || !usable()) return {};
    return split(read(name->c_str(), nullptr, "", kListSlack));
  }

  /**
   * @brief Writes a value.
   * @param section the section. @param key the key. @param value the text.
   * @return true when the file was written; false also for a NUL in any of
   *         them, or a text beyond the limits the class states.
   */
  [[nodiscard]] bool write_string(std::string_view section, std::string_view key,
                                  std::string_view value) const {
    const auto names = both(section, key);
    const auto stored = text(value);
    if (!names || !stored) return false;
    return write(names->first.c_str(), names->second.c_str(), stored->c_str());
  }
  /**
   * @brief Writes a number as decimal text.
   * @param section the section. @param key the key. @param value the number.
   * @return true when the file was written.
   */
  [[nodiscard]] bool write_int(std::string_view section, std::string_view key, int value) const {
    const auto names = both(section, key);
    if (!names || !usable()) return false;
    return path_ ? VantorWritePrivateProfileInt(names->first.c_str(), names->second.c_str(), value,
                                                path_->c_str()) != 0
                 : VantorWriteProfileInt(names->first.c_str(), names->second.c_str(), value) != 0;
  }
  /**
   * @brief Removes a key.
   * @param section the section. @param key the key.
   * @return true when the file was written.
   */
  [[nodiscard]] bool remove_key(std::string_view section, std::string_view key) const {
    const auto names = both(section, key);
    if (!names) return false;
    return write(names->first.c_str(), names->second.c_str(), nullptr);
  }
  /**
   * @brief Removes a whole section of the library's own profile.
   * @param section the section.
   * @return true when the file was written; always false for a named file,
   *         whose writer refuses a null key.
   */
  [[nodiscard]] bool remove_section(std::string_view section) const {
    const auto name = text(section);
    if (!name) return false;
    return write(name->c_str(), nullptr, nullptr);
  }

 private:
  static constexpr const char* kMissing = "\x01";  // a default no stored value leaves in place
  static constexpr uint32_t kFirstBuffer = 256;
  static constexpr uint32_t kLargestBuffer = 1u << 20;
  static constexpr uint32_t kValueSlack = 1;  // a cut value fills all but the terminator
  static constexpr uint32_t kListSlack = 2;   // a cut list fills all but two
  static constexpr int kDecimal = 10;
  static constexpr int kHexadecimal = 16;
  static constexpr std::size_t kMaxHexDigits = 8;

  explicit Profile(std::string path) : path_(std::move(path)) {}

  // The text as the library takes it; std::nullopt when a NUL would cut it.
  static std::optional<std::string> text(std::string_view view) {
    if (view.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(view);
  }
  static std::optional<std::pair<std::string, std::string>> both(std::string_view first,
                                                                 std::string_view second) {
    auto one = text(first);
    auto two = text(second);
    if (!one || !two) return std::nullopt;
    return std::make_pair(std::move(*one), std::move(*two));
  }
  // A named file's path with a NUL names no file.
  bool usable() const { return !path_ || path_->find('\0') == std::string::npos; }

  static int digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return kHexadecimal;
  }

  static std::optional<int32_t> parse_strict(std::string_view value) noexcept {
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
      const std::string_view digits = value.substr(2);
      if (digits.size() > kMaxHexDigits) return std::nullopt;
      uint32_t bits = 0;
      for (char c : digits) {
        const int digit = digit_value(c);
        if (digit >= kHexadecimal) return std::nullopt;
        bits = bits * kHexadecimal + static_cast<uint32_t>(digit);
      }
      return static_cast<int32_t>(bits);
    }
    const bool negative = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
    int64_t magnitude = 0;
    for (char c : value) {
      const int digit = digit_value(c);
      if (digit >= kDecimal) return std::nullopt;
      magnitude = magnitude * kDecimal + digit;
      if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
  }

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
    if (!usable()) return false;
    return path_ ? VantorWritePrivateProfileString(section, key, value, path_->c_str()) != 0
                 : VantorWriteProfileString(section, key, value) != 0;
  }

  std::optional<std::string> path_;
};

}  // namespace vantor

#endif  // C++17 or later
#endif  // VANTOR_HPP
