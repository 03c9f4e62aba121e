// vantor demo: a guided run of the library as a host uses it. Every step
// checks what it asked of the library; the run exits 0 only when all did.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "exports/vantor.h"
#include "plugin/plugin_kinds.h"
#include "support/message_pump.h"
#include "tools/commands.h"
#include "tools/demo_trace.h"
#include "tools/scramble_file.h"
#include "tools/host_system.h"

namespace vantor::tool {

namespace {

// A message of the host's own for the workers (below the library's reserved
// WM_APP + 9 and WM_APP + 10).
constexpr UINT kDemoMessage = WM_USER + 1;
constexpr uint32_t kWaitMs = 5000;  // for anything the demo waits on
// The pump wakes for messages at once; the slice bounds how late it sees a
// condition that another thread changed without posting anything.
constexpr DWORD kPumpSliceMs = 5;
constexpr uint32_t kSendTimeoutMs = 2000;
constexpr uint32_t kDemoInstance = 0x5EED;  // the instance bound to worker B
constexpr size_t kWorkerCount = 2;
constexpr uint32_t kSentValue = 41;
constexpr uint32_t kPostedValue = 42;
constexpr uint32_t kTimerMs = 50;
constexpr uint32_t kTimerSlackMs = 16;     // the system timer's resolution
constexpr uint32_t kStoppedTimerMs = 100;  // a timer stopped before it fires
constexpr uint32_t kProfileValueSize = 256;
// Negative, so that the profile round trip also covers the sign.
constexpr int32_t kCopies = -3;
constexpr uint16_t kPrinterPort = 9100;
constexpr uint16_t kSnmpPort = 161;

// Something that happens on another thread (or later on this one): where it
// ran and with what. Written by the thread it runs on, read by the main
// thread after `arrived`.
struct Observation {
  // Set by NewObservation; Record writes through it without a null check, so an Observation made
  // any other way must have it set before it is handed out.
  DemoTrace* trace = nullptr;
  const char* what = "";
  std::atomic<uint32_t> thread{0};
  std::atomic<uint32_t> value{0};
  std::atomic<bool> arrived{false};
  // Set by a handler just before it returns; a call it yielded copies it.
  std::atomic<bool> handlerReturning{false};
  std::atomic<bool> sawHandlerReturning{false};
  Observation* next = nullptr;      // what a call runs or yields to in turn
  Observation* previous = nullptr;  // the one whose `next` this is
  std::atomic<uint32_t> nextResult{VANTOR_ERROR};
  std::atomic<uint32_t> timerId{0};  // stored by VantorTimerStart
  // A plain double: it may be read only after arrived has been seen true, because Record writes it
  // before that store.
  double at = 0.0;                   // when it arrived, on the trace's clock

  bool Arrived() const { return arrived.load(); }
};

uint32_t CurrentContext() {
  uint32_t id = 0;
  VantorGetContext(&id);
  return id;
}

// The observed calls end up here on the thread that runs them. arrived must be stored last: the
// main thread reads thread, value and at as soon as it sees the flag, and an earlier store would
// let it see unfinished values.
void Record(Observation& o, uint32_t value) {
  o.thread = CurrentContext();
  o.value = value;
  o.at = o.trace->ElapsedMs();
  o.trace->Line(std::string("    ") + o.what + " runs here, value " + std::to_string(value));
  o.arrived = true;
}

// Marshalled calls and timers carry an Observation in a pointer-sized argument.
uintptr_t AsArgument(Observation* o) { return reinterpret_cast<uintptr_t>(o); }
Observation* FromArgument(uintptr_t value) { return reinterpret_cast<Observation*>(value); }

void WINAPI RecordCall(uintptr_t observation, uintptr_t value) {
  Record(*FromArgument(observation), static_cast<uint32_t>(value));
}

// Runs on a worker and marshals its follow-up to the main context.
void WINAPI CallThatYieldsToMain(uintptr_t observation, uintptr_t value) {
  Observation& o = *FromArgument(observation);
  o.nextResult = VantorYieldToMain(RecordCall, AsArgument(o.next), value + 1);
  Record(o, static_cast<uint32_t>(value));
}

// Yielded by a handler: notes whether that handler had finished by then.
void WINAPI YieldedCall(uintptr_t observation, uintptr_t value) {
  Observation& o = *FromArgument(observation);
  o.sawHandlerReturning = o.previous != nullptr && o.previous->handlerReturning.load();
  Record(o, static_cast<uint32_t>(value));
}

// A timer callback: the timer's id and the Observation as the user value.
void WINAPI TimerFired(uint32_t timerId, uintptr_t observation) {
  Record(*FromArgument(observation), timerId);
}

// Runs on a worker and starts a timer there.
// Results are stored before Record, which the main thread waits for.
void WINAPI CallThatStartsATimer(uintptr_t observation, uintptr_t interval) {
  Observation& o = *FromArgument(observation);
  uint32_t id = 0;
  o.nextResult = VantorTimerStart(&id, static_cast<uint32_t>(interval), TimerFired, AsArgument(o.next));
  o.timerId = id;
  Record(o, static_cast<uint32_t>(interval));
}

// The workers' message handler: demo messages carry an Observation in lParam.
LRESULT WINAPI WorkerHandler(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kDemoMessage || lParam == 0) return 0;
  Observation& o = *reinterpret_cast<Observation*>(lParam);
  // Recorded before the follow-up is yielded, so arrived does not mean that nextResult is set.
  // YieldFromHandler may read it because its VantorSendMessage returns only after this handler has
  // finished.
  Record(o, uint32_t(wParam));
  if (o.next != nullptr) {
    // Runs after this handler has returned to the worker's loop.
    o.nextResult = VantorYield(YieldedCall, AsArgument(o.next), uint32_t(wParam) + 1);
    // Set after VantorYield, as the last act before returning; set earlier, it would hide a
    // yielded call that ran too soon.
    o.handlerReturning = true;
  }
  // The answer is the value plus one, 42 for kSentValue 41, which lets SendAndPost check that the
  // handler's result came back.
  return LRESULT(wParam) + 1;  // non-zero: handled
}

// The state one run passes from step to step: the trace, the thread ids and windows of the
// workers, and the observations. A worker id of 0 means that there is none, which DestroyWorkers
// relies on.
struct Demo {
  DemoTrace trace;
  uint32_t mainThread = 0;
  bool started = false;
  uint32_t workers[kWorkerCount] = {};
  HWND windows[kWorkerCount] = {};

  // Each Observation is allocated on its own and the vector holds only pointers, so the reference
  // returned, and the address given to the library, stay valid while the vector grows.
  Observation& NewObservation(const char* what) {
    observations.emplace_back(new Observation);
    Observation& o = *observations.back();
    o.trace = &trace;
    o.what = what;
    return o;
  }
  ~Demo() {
    for (Observation* o : observations) delete o;
  }
  // Kept for the whole run: a call still queued somewhere may point at one.
  std::vector<Observation*> observations;
};

// Waits by running the message loop, not by blocking: calls to the main context and this thread's
// timers need this thread to dispatch messages. After kWaitMs it prints a line and returns false;
// the failure counts only through the caller's Check.
bool WaitFor(Demo& demo, const Observation& o) {
  const bool arrived = support::PumpMessagesUntil([&o] { return o.Arrived(); }, kWaitMs, kPumpSliceMs);
  if (!arrived)
    demo.trace.Line(std::string("    ") + o.what + " did not arrive within " + std::to_string(kWaitMs) +
                    " ms");
  return arrived;
}

// Tests the value as well as the thread, so an argument changed on the way fails too. A call that
// never arrived also fails, as its thread and value mean nothing.
bool RanOn(Demo& demo, const Observation& o, uint32_t thread, uint32_t value, const std::string& where) {
  return demo.trace.Check(o.Arrived() && o.thread == thread && o.value == value,
                          std::string(o.what) + " ran on " + where + " (thread " + ThreadText(thread) + ")");
}

// ---- Steps -------------------------------------------------------------------

bool StartUp(Demo& demo) {
  const uint32_t result = VantorStartup();
  demo.mainThread = CurrentContext();
  demo.started = result == VANTOR_OK;
  demo.trace.Line(std::string("VantorStartup: ") + ResultText(result) + "; this thread (" +
                  ThreadText(demo.mainThread) + ") is the main context and runs a message loop");
  if (!demo.trace.Check(demo.started, "the library started")) return false;
  // The main context has no handler: a sent message goes to the default
  // window procedure and still reaches the window.
  return demo.trace.Check(VantorSendMessage(demo.mainThread, WM_NULL, 0, 0) == VANTOR_OK,
                          "the main thread is a context: VantorSendMessage to it gives VANTOR_OK");
}

bool CreateWorkers(Demo& demo) {
  bool ok = true;
  for (size_t i = 0; i < kWorkerCount; ++i) {
    const uint32_t result = VantorThreadCreate(&demo.workers[i], &demo.windows[i], WorkerHandler);
    demo.trace.Line(std::string("VantorThreadCreate: ") + ResultText(result) + ", worker " + char('A' + i) +
                    " is thread " + ThreadText(demo.workers[i]) + " with window " +
                    Hex(uint32_t(reinterpret_cast<uintptr_t>(demo.windows[i])), 8));
    // Check stands to the left of && so that it runs, prints and counts even after an earlier
    // failure; with ok first, the && would skip it. The other steps combine their checks the same
    // way.
    ok = demo.trace.Check(result == VANTOR_OK && demo.workers[i] != 0 && demo.workers[i] != demo.mainThread,
                          std::string("worker ") + char('A' + i) + " runs on a thread of its own") &&
         ok;
  }
  return ok;
}

// Covers three ways to pass a message. Both sends return after the handler has run, so their
// observations are checked at once; the posted one needs WaitFor. The values 41 and 42 are checked
// on arrival, and the timed send must also bring back 41 + 1.
bool SendAndPost(Demo& demo) {
  Observation& sent = demo.NewObservation("the handler of the sent message");
  uint32_t result = VantorSendMessage(demo.workers[0], kDemoMessage, kSentValue, LPARAM(&sent));
  demo.trace.Line(std::string("VantorSendMessage to worker A: ") + ResultText(result));
  bool ok =
      demo.trace.Check(result == VANTOR_OK && sent.Arrived(), "the send returned after the handler ran");
  ok = RanOn(demo, sent, demo.workers[0], kSentValue, "worker A") && ok;

  Observation& timed = demo.NewObservation("the handler of the message sent with a time-out");
  DWORD_PTR answer = 0;
  result = VantorSendMessageTimeout(demo.workers[0], kDemoMessage, kSentValue, LPARAM(&timed), SMTO_NORMAL,
                                    kSendTimeoutMs, &answer);
  demo.trace.Line(std::string("VantorSendMessageTimeout to worker A: ") + ResultText(result) +
                  ", the handler answered " + std::to_string(answer));
  ok = demo.trace.Check(result == VANTOR_OK && answer == kSentValue + 1, "the handler's answer came back") &&
       ok;

  Observation& posted = demo.NewObservation("the handler of the posted message");
  result = VantorPostMessage(demo.workers[1], kDemoMessage, kPostedValue, LPARAM(&posted));
  demo.trace.Line(std::string("VantorPostMessage to worker B: ") + ResultText(result) + "; waiting");
  ok = demo.trace.Check(result == VANTOR_OK && WaitFor(demo, posted), "the posted message arrived") && ok;
  return RanOn(demo, posted, demo.workers[1], kPostedValue, "worker B") && ok;
}

// Sends one call by thread id, one by instance and one that comes back to the main context. The
// values 1 to 4 differ, so a call that received another call's arguments would show in RanOn.
bool MarshalledCalls(Demo& demo) {
  Observation& byThread = demo.NewObservation("the call marshalled by thread id");
  uint32_t result = VantorChangeContext(demo.workers[0], RecordCall, AsArgument(&byThread), 1);
  demo.trace.Line(std::string("VantorChangeContext to worker A: ") + ResultText(result));
  bool ok = demo.trace.Check(result == VANTOR_OK && WaitFor(demo, byThread), "the call was queued and ran");
  ok = RanOn(demo, byThread, demo.workers[0], 1, "worker A") && ok;

  result = VantorBindInstanceToContext(kDemoInstance, demo.workers[1]);
  demo.trace.Line("VantorBindInstanceToContext(" + Hex(kDemoInstance, 4) +
                  ", worker B): " + ResultText(result));
  ok = demo.trace.Check(result == VANTOR_OK, "the instance is bound to worker B") && ok;
  Observation& byInstance = demo.NewObservation("the call marshalled by instance");
  result = VantorChangeContextByInstance(kDemoInstance, RecordCall, AsArgument(&byInstance), 2);
  demo.trace.Line(std::string("VantorChangeContextByInstance: ") + ResultText(result));
  ok =
      demo.trace.Check(result == VANTOR_OK && WaitFor(demo, byInstance), "the call was queued and ran") && ok;
  ok = RanOn(demo, byInstance, demo.workers[1], 2, "worker B, the bound thread") && ok;

  // Worker A hands a call back to the main context.
  Observation& onWorker = demo.NewObservation("the call that yields to the main context");
  Observation& onMain = demo.NewObservation("the call yielded to the main context");
  // Linked before the call is queued, since worker A may run it, and read next, at once.
  onWorker.next = &onMain;
  result = VantorChangeContext(demo.workers[0], CallThatYieldsToMain, AsArgument(&onWorker), 3);
  demo.trace.Line(std::string("VantorChangeContext to worker A, which calls VantorYieldToMain: ") +
                  ResultText(result));
  // The order inside the condition matters: nextResult is read only after WaitFor has seen
  // onWorker arrive. WaitFor pumps messages, so onMain may already have run by the time it is
  // waited for.
  ok = demo.trace.Check(result == VANTOR_OK && WaitFor(demo, onWorker) && onWorker.nextResult == VANTOR_OK,
                        "VantorYieldToMain gave VANTOR_OK on the worker") &&
       ok;
  ok = demo.trace.Check(WaitFor(demo, onMain), "the yielded call came to the main thread") && ok;
  ok = RanOn(demo, onWorker, demo.workers[0], 3, "worker A") && ok;
  return RanOn(demo, onMain, demo.mainThread, 4, "the main thread") && ok;
}

// Shows that a yielded call is put off until the handler has returned. The two observations point
// at each other: next tells the handler what to yield, previous lets the yielded call look at the
// handler's flag. The values are 5 for the handler and 6 for the yielded call.
bool YieldFromHandler(Demo& demo) {
  Observation& handler = demo.NewObservation("the handler that calls VantorYield");
  Observation& yielded = demo.NewObservation("the yielded call");
  handler.next = &yielded;
  yielded.previous = &handler;
  const uint32_t result = VantorSendMessage(demo.workers[1], kDemoMessage, 5, LPARAM(&handler));
  demo.trace.Line(std::string("VantorSendMessage to worker B, whose handler calls VantorYield: ") +
                  ResultText(result));
  bool ok =
      demo.trace.Check(result == VANTOR_OK && handler.nextResult == VANTOR_OK, "VantorYield gave VANTOR_OK");
  ok = demo.trace.Check(WaitFor(demo, yielded), "the yielded call ran") && ok;
  ok = RanOn(demo, yielded, demo.workers[1], 6, "worker B, the yielding thread") && ok;
  return demo.trace.Check(yielded.sawHandlerReturning, "it ran after the handler had returned") && ok;
}

bool Timers(Demo& demo) {
  Observation& starter = demo.NewObservation("the call that starts a timer on worker A");
  Observation& onWorker = demo.NewObservation("the worker's timer callback");
  starter.next = &onWorker;
  uint32_t result =
      VantorChangeContext(demo.workers[0], CallThatStartsATimer, AsArgument(&starter), kTimerMs);
  demo.trace.Line("VantorChangeContext to worker A, which calls VantorTimerStart(" +
                  std::to_string(kTimerMs) + " ms): " + ResultText(result));
  // starter arrives only after nextResult and timerId have been stored, so both can be read after
  // this wait; timerId is what the callback must receive.
  bool ok = demo.trace.Check(result == VANTOR_OK && WaitFor(demo, starter) && starter.nextResult == VANTOR_OK,
                             "the timer started on worker A");
  ok = demo.trace.Check(WaitFor(demo, onWorker), "its callback came") && ok;
  ok = RanOn(demo, onWorker, demo.workers[0], starter.timerId, "worker A, with its timer id") && ok;

  Observation& onMain = demo.NewObservation("the main thread's timer callback");
  uint32_t id = 0;
  // Taken before the timer is started, so the measured time includes the call itself and cannot
  // come out shorter than the real wait.
  const double started = demo.trace.ElapsedMs();
  result = VantorTimerStart(&id, kTimerMs, TimerFired, AsArgument(&onMain));
  demo.trace.Line("VantorTimerStart(" + std::to_string(kTimerMs) + " ms) on the main thread: " +
                  ResultText(result) + ", timer id " + std::to_string(id) + "; the message loop runs");
  ok = demo.trace.Check(result == VANTOR_OK && WaitFor(demo, onMain), "its callback came") && ok;
  ok = RanOn(demo, onMain, demo.mainThread, id, "the main thread, with its timer id") && ok;
  const double after = onMain.at - started;
  // The slack allows for a coarse system timer: a callback after 34 ms passes, 34 + 16 = 50, and
  // one after 33 ms fails. Arrived is tested first because at is still 0 otherwise.
  ok = demo.trace.Check(onMain.Arrived() && after + kTimerSlackMs >= kTimerMs,
                        "after " + std::to_string(int(after)) + " ms, not before its interval") &&
       ok;
  // A timer that has fired is no longer in the table, so stopping it must fail; VANTOR_OK here
  // would mean that it was still pending.
  result = VantorTimerStop(id);
  ok = demo.trace.Check(
           result == VANTOR_ERROR,
           std::string("it fired once: VantorTimerStop afterwards gives ") + ResultText(result)) &&
       ok;

  Observation& stopped = demo.NewObservation("the stopped timer's callback");
  uint32_t stoppedId = 0;
  result = VantorTimerStart(&stoppedId, kStoppedTimerMs, TimerFired, AsArgument(&stopped));
  // Stopped before any message is dispatched, so the timer cannot have fired in between. The loop
  // then runs for 2 * 100 = 200 ms, long enough for a timer that was still alive to call back.
  const uint32_t stop = VantorTimerStop(stoppedId);
  demo.trace.Line("VantorTimerStart(" + std::to_string(kStoppedTimerMs) + " ms): " + ResultText(result) +
                  ", VantorTimerStop at once: " + ResultText(stop));
  support::PumpMessagesFor(2 * kStoppedTimerMs, kPumpSliceMs);
  return demo.trace.Check(result == VANTOR_OK && stop == VANTOR_OK && !stopped.Arrived(),
                          "a stopped timer never calls back") &&
         ok;
}

// Returns the text up to its first NUL and passes the library's count out separately, so the two
// can be compared. "(none)" marks a missing value. A key list holds several NULs, which is why
// Profile reads that into a buffer of its own.
std::string ReadProfileString(const char* section, const char* key, const std::string& path, int32_t& count) {
  char out[kProfileValueSize] = {};
  count = VantorGetPrivateProfileString(section, key, "(none)", out, sizeof out, path.c_str());
  return out;
}

// Writes, reads, lists and removes values in a plain file, then builds a scrambled copy of it and
// reads that through the same library call. The order matters: Copies must have been written and
// listed before it is removed, and the copy is made from what is left.
bool Profile(Demo& demo) {
  TemporaryDirectory folder("vdf");
  if (!demo.trace.Check(folder.Created(), "a temporary directory for the profile file")) return false;
  const std::string path = folder.File("demo.ini");
  const std::string scrambled = folder.File("demo-scrambled.ini");
  const char* file = path.c_str();
  const int32_t wroteName = VantorWritePrivateProfileString("Printer", "Name", "Front desk", file);
  const int32_t wroteCopies = VantorWritePrivateProfileInt("Printer", "Copies", kCopies, file);
  const int32_t wrotePort = VantorWritePrivateProfileString("Printer", "Port01", "LPT1:", file);
  demo.trace.Line("VantorWritePrivateProfileString and -Int into " + path + ": " + std::to_string(wroteName) +
                  ", " + std::to_string(wroteCopies) + ", " + std::to_string(wrotePort));
  bool ok = demo.trace.Check(wroteName == 1 && wroteCopies == 1 && wrotePort == 1, "three values written");

  int32_t count = 0;
  const std::string name = ReadProfileString("Printer", "Name", path, count);
  const int32_t copies = VantorGetPrivateProfileInt("printer", "COPIES", 0, file);
  char port[kProfileValueSize] = {};
  // The key was written as Port01 and is asked for here as Port with the number 1, so the library
  // has to arrive at the full key name itself.
  VantorGetPrivateProfileStringCf("Printer", "Port", 1, "(none)", port, sizeof port, file);
  demo.trace.Line("read back: Name \"" + name + "\" (" + std::to_string(count) + " characters), Copies " +
                  std::to_string(copies) + " (names in any case), Port with number 1: \"" + port + "\"");
  ok = demo.trace.Check(
           name == "Front desk" && count == 10 && copies == kCopies && std::string(port) == "LPT1:",
           "the round trip gives what was written") &&
       ok;

  char keys[kProfileValueSize] = {};
  const int32_t listed = VantorGetPrivateProfileString("Printer", nullptr, "", keys, sizeof keys, file);
  // The list has a NUL after each name: 5 + 7 + 7 = 19 bytes. The explicit length is needed, as a
  // std::string made from the literal alone would stop after Name.
  const std::string expected("Name\0Copies\0Port01\0", 19);
  ok = demo.trace.Check(listed == int32_t(expected.size()) && std::string(keys, size_t(listed)) == expected,
                        "the keys of [Printer] are Name, Copies, Port01") &&
       ok;

  const int32_t removed = VantorWritePrivateProfileString("Printer", "Copies", nullptr, file);
  // The default 7 differs from the stored -3, so reading 7 shows that the key is gone.
  ok = demo.trace.Check(removed == 1 && VantorGetPrivateProfileInt("Printer", "Copies", 7, file) == 7,
                        "a null value removes the key: Copies reads as the default") &&
       ok;

  // The library reads scrambled files; this tool writes one from the plain file.
  ProfilePieces pieces;
  std::string error;
  // A file that cannot be read gives an outcome with ok false and the reason in its last field, so
  // the write below is skipped and the final check fails.
  const ScrambleOutcome outcome = ReadProfilePieces(path, pieces, error)
                                      ? ScrambleProfile(kScrambleVariant0300, pieces)
                                      : ScrambleOutcome{false, "", error};
  const bool written = outcome.ok && WriteProfileText(scrambled, outcome.text, error);
  const std::string fromScrambled = ReadProfileString("Printer", "Name", scrambled, count);
  demo.trace.Line("scrambled (0x0300) into " + scrambled + ", Name reads \"" + fromScrambled + "\"");
  return demo.trace.Check(written && fromScrambled == "Front desk",
                          "the scrambled file reads as the plain one") &&
         ok;
}

// One kind's search in `directory` (null: the library's own) as a host runs
// it: the paths found, and the close result.
struct SearchOutcome {
  std::vector<std::string> paths;
  int32_t closed = 0;
};

// The zeroed structure carries the search from one call to the next, so it is set up once and
// passed again each time. The loop ends on the first result other than VANTOR_OK, and the close
// follows in every case, also when nothing was found.
SearchOutcome SearchKind(uint32_t kind, const char* directory) {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = kind;
  SearchOutcome outcome;
  auto next = [&] {
    return directory != nullptr ? VantorFindPlugInEx(&search, directory) : VantorFindPlugIn(&search);
  };
  for (uint32_t r = next(); r == VANTOR_OK; r = next()) outcome.paths.push_back(search.filePath);
  outcome.closed = VantorFindPlugInClose(&search);
  return outcome;
}

// Gives 1 where the plug-in's own VantorGetDebugLevel is expected to give 0, so LoadPlugIn can
// tell from the answer whether procs[0] was really replaced.
uint16_t WINAPI NoDebugLevel() { return 1; }

// A plug-in of the demo's own: a copy of the library itself under the first
// kind's extension, in a directory of its own, loaded with two names of which
// it exports only the first, then freed.
bool LoadPlugIn(Demo& demo) {
  TemporaryDirectory folder("vdp");
  const PlugInKind& kind = PlugInKinds[0];
  // Stays empty when there is no directory, and the && below then skips the copy. TRUE makes
  // CopyFileA refuse to overwrite an existing file.
  const std::string file = folder.Created() ? folder.File(std::string("demo.") + kind.extension) : "";
  const bool copied = !file.empty() && ::CopyFileA(LibraryPath().c_str(), file.c_str(), TRUE);
  demo.trace.Line("a plug-in of kind " + std::to_string(kind.kind) + ": a copy of the library as " + file);
  if (!demo.trace.Check(copied, "the plug-in file is in place")) return false;

  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = kind.kind;
  const uint32_t found = VantorFindPlugInEx(&search, folder.Path().c_str());
  demo.trace.Line(std::string("VantorFindPlugInEx: ") + ResultText(found) + ", " + search.filePath);
  bool ok = demo.trace.Check(found == VANTOR_OK && file == search.filePath, "the search found it");
  // The search is closed on this early way out too; the normal path closes it after loading.
  if (!ok) {
    VantorFindPlugInClose(&search);
    return false;
  }
  const char* const names[] = {"VantorGetDebugLevel", "NoSuchFunction"};
  constexpr uint16_t kNameCount = sizeof names / sizeof names[0];
  // Filled with a stand-in, so that a name the library leaves alone shows.
  FARPROC procs[kNameCount] = {reinterpret_cast<FARPROC>(NoDebugLevel),
                               reinterpret_cast<FARPROC>(NoDebugLevel)};
  const uint32_t loaded = VantorLoadPlugIn(&search, kNameCount, names, procs);
  // The handle is copied out of search before the search is closed, because VantorFreePlugIn needs
  // it afterwards.
  const uint32_t handle = search.handle;
  VantorFindPlugInClose(&search);
  demo.trace.Line(std::string("VantorLoadPlugIn: ") + ResultText(loaded) + ", plug-in handle " +
                  std::to_string(handle));
  ok = demo.trace.Check(loaded == VANTOR_OK && handle != 0 && procs[0] != nullptr && procs[1] == nullptr,
                        "it loaded, resolving the function it exports and nothing for the one it does not") &&
       ok;
  if (loaded != VANTOR_OK) return false;
  // Called before the plug-in is freed, since its code may be unmapped after that. The pointer is
  // cast to the function's real form, no arguments, a uint16_t result and WINAPI; a call through a
  // wrong signature would be undefined.
  if (procs[0] != nullptr) {
    const auto level = reinterpret_cast<uint16_t(WINAPI*)()>(reinterpret_cast<void*>(procs[0]))();
    ok = demo.trace.Check(level == 0, "the plug-in's VantorGetDebugLevel runs and gives 0") && ok;
  }
  const uint32_t freed = VantorFreePlugIn(handle);
  // Freed twice on purpose: the second call must give VANTOR_ERROR, which shows that the first one
  // really ended the handle.
  const uint32_t again = VantorFreePlugIn(handle);
  demo.trace.Line(std::string("VantorFreePlugIn: ") + ResultText(freed) +
                  ", a second time: " + ResultText(again));
  return demo.trace.Check(freed == VANTOR_OK && again == VANTOR_ERROR, "it was unloaded once") && ok;
}

bool PlugInSearch(Demo& demo) {
  const std::string directory = LibraryDirectory();
  demo.trace.Line("VantorFindPlugIn for each of the " + std::to_string(kPlugInKindCount) +
                  " kinds in the library's directory " + directory);
  bool ok = demo.trace.Check(!directory.empty(), "the library's directory is known");
  size_t total = 0;
  bool allAsListed = true;
  for (const PlugInKind& row : PlugInKinds) {
    const SearchOutcome outcome = SearchKind(row.kind, nullptr);
    for (const std::string& path : outcome.paths)
      demo.trace.Line("    kind " + std::to_string(row.kind) + ": " + path);
    const size_t expected = CountFiles(directory + "\\*." + row.extension);
    // Two files must give two paths and a close result of 0; no files, no paths and -1. The close
    // result expected therefore depends on whether the search had something to find.
    const bool asListed = outcome.paths.size() == expected && outcome.closed == (expected > 0 ? 0 : -1);
    if (!asListed) {
      demo.trace.Line("    kind " + std::to_string(row.kind) + ": " + std::to_string(outcome.paths.size()) +
                      " file(s) found, the directory holds " + std::to_string(expected));
    }
    allAsListed = allAsListed && asListed;
    total += outcome.paths.size();
  }
  ok = demo.trace.Check(allAsListed,
                        std::to_string(total) +
                            " plug-in file(s), exactly what the directory holds, and every search closed") &&
       ok;
  return LoadPlugIn(demo) && ok;
}

// The records are zeroed before they are filled, because the round trip is judged by memcmp over
// the whole structure and stray bytes in unused fields would count as differences.
bool Addresses(Demo& demo) {
  Zebaddr printer;
  std::memset(&printer, 0, sizeof printer);
  printer.protocol = ZEB_PROTOCOL_TCP;
  printer.addr.inet.family = ZEB_FAMILY_INET;
  printer.addr.inet.port = VantorChgWordH2N(kPrinterPort);
  const uint8_t address[sizeof printer.addr.inet.address] = {192, 168, 1, 20};
  std::memcpy(printer.addr.inet.address, address, sizeof address);
  demo.trace.Line("Zebaddr of the printer 192.168.1.20 port 9100, family " +
                  std::to_string(VantorGetAddrID(&printer)));

  Pyxaddr compact;
  Zebaddr back;
  const uint32_t there = VantorZebaddrToPyxaddr(&printer, &compact);
  const uint32_t home = VantorPyxaddrToZebaddr(&compact, &back);
  demo.trace.Line(std::string("VantorZebaddrToPyxaddr: ") + ResultText(there) +
                  ", VantorPyxaddrToZebaddr: " + ResultText(home));
  bool ok = demo.trace.Check(
      there == VANTOR_OK && home == VANTOR_OK && std::memcmp(&back, &printer, sizeof back) == 0,
      "the round trip gives the same Zebaddr");

  Zebaddr snmp;
  const uint32_t made = VantorMakeAddrByService(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP, &printer, &snmp);
  const uint16_t port = VantorChgWordN2H(snmp.addr.inet.port);
  demo.trace.Line(std::string("VantorMakeAddrByService(datagram, SNMP): ") + ResultText(made) +
                  ", protocol " + std::to_string(snmp.protocol) + ", port " + std::to_string(port));
  // The printer record is TCP on port 9100; the result must be UDP on port 161 with the four
  // address bytes unchanged.
  ok = demo.trace.Check(made == VANTOR_OK && snmp.protocol == ZEB_PROTOCOL_UDP && port == kSnmpPort &&
                            std::memcmp(snmp.addr.inet.address, address, sizeof address) == 0,
                        "the SNMP address of the printer is UDP port 161 at the same node") &&
       ok;

  Zebaddr lpt;
  std::memset(&lpt, 0, sizeof lpt);
  lpt.addr.local.family = ZEB_FAMILY_LPT;
  std::strcpy(lpt.addr.local.portName, "LPT1:");
  // Only the family and name are set, so the port number 1 has to come from the text LPT1:, while
  // compact, still filled from the printer, must be overwritten.
  const uint32_t local = VantorZebaddrToPyxaddr(&lpt, &compact);
  demo.trace.Line(std::string("local port LPT1: to a Pyxaddr: ") + ResultText(local) + ", port number " +
                  std::to_string(compact.addr.localPort.portNumber) + ", name " +
                  compact.addr2.localName.portName);
  return demo.trace.Check(local == VANTOR_OK && compact.addr.localPort.portNumber == 1 &&
                              std::strcmp(compact.addr2.localName.portName, "LPT1:") == 0,
                          "the local port keeps its number and name") &&
         ok;
}

bool ServiceLookup(Demo& demo) {
  // Declared before the lookup and alive until the function returns, so Windows Sockets stays
  // started while the library queries the service database.
  WinsockSession sockets;
  if (!demo.trace.Check(sockets.Started(), "the host started Windows Sockets")) return false;
  NetServiceInfo info;
  std::memset(&info, 0, sizeof info);
  const uint32_t result = VantorGetNetServiceInfo("snmp", "udp", &info);
  const uint16_t port = VantorChgWordN2H(info.port);
  demo.trace.Line(std::string("VantorGetNetServiceInfo(\"snmp\", \"udp\"): ") + ResultText(result) + ", " +
                  info.serviceName + "/" + info.protocolName + " port " + std::to_string(port) + ", family " +
                  std::to_string(info.family));
  return demo.trace.Check(result == VANTOR_OK && port == kSnmpPort && info.family == ZEB_FAMILY_INET,
                          "the service database knows snmp/udp on port 161");
}

bool DestroyWorkers(Demo& demo) {
  bool ok = true;
  for (size_t i = 0; i < kWorkerCount; ++i) {
    // This step also runs when CreateWorkers was skipped or failed, and a worker that was never
    // created has id 0.
    if (demo.workers[i] == 0) continue;
    const uint32_t result = VantorThreadDestroy(demo.workers[i]);
    demo.trace.Line(std::string("VantorThreadDestroy(worker ") + char('A' + i) + "): " + ResultText(result));
    Observation& late = demo.NewObservation("a call after destruction");
    // Uses the old id on purpose, before it is zeroed below: a destroyed worker must refuse calls,
    // and late stays allocated in case one were queued after all.
    const uint32_t after = VantorChangeContext(demo.workers[i], RecordCall, AsArgument(&late), 0);
    ok = demo.trace.Check(result == VANTOR_OK && after == VANTOR_ERROR,
                          std::string("worker ") + char('A' + i) +
                              " is gone: VantorChangeContext to it gives " + ResultText(after)) &&
         ok;
    demo.workers[i] = 0;
  }
  Observation& late = demo.NewObservation("a call by instance after destruction");
  const uint32_t byInstance = VantorChangeContextByInstance(kDemoInstance, RecordCall, AsArgument(&late), 0);
  return demo.trace.Check(byInstance == VANTOR_ERROR, "the instance of worker B reaches nothing any more") &&
         ok;
}

bool ShutDown(Demo& demo) {
  if (!demo.started) return true;
  const uint32_t result = VantorShutdown();
  demo.started = false;
  Observation& late = demo.NewObservation("a call after shut-down");
  const uint32_t after = VantorYieldToMain(RecordCall, AsArgument(&late), 0);
  demo.trace.Line(std::string("VantorShutdown: ") + ResultText(result) + "; VantorYieldToMain now gives " +
                  ResultText(after));
  return demo.trace.Check(result == VANTOR_OK && after == VANTOR_ERROR, "the library is shut down");
}

struct Step {
  const char* title;
  bool (*run)(Demo&);
};

// In the order a host meets them; the last two always run, to clean up.
constexpr Step kSteps[] = {
    {"start-up on the main thread", StartUp},
    {"two workers", CreateWorkers},
    {"messages sent and posted to the workers", SendAndPost},
    {"marshalled calls: by thread id, by bound instance, back to the main context", MarshalledCalls},
    {"VantorYield from a worker's handler", YieldFromHandler},
    {"timers: one on a worker, one on the main thread, one stopped", Timers},
    {"a profile round trip in a temporary file", Profile},
    {"plug-ins: a search of the library's directory, a load and a free", PlugInSearch},
    {"address records and a service address", Addresses},
    {"the service database", ServiceLookup},
};
constexpr Step kCleanUpSteps[] = {
    {"destruction of the workers", DestroyWorkers},
    {"shut-down", ShutDown},
};

// Runs the ten steps and then the two clean-up steps, numbered 1 to 12 without a break. A failure
// in step 1 or 2 skips the steps up to 10, a later one only counts; steps 11 and 12 run in every
// case so that workers and library are not left behind.
int RunDemo(ArgList& args) {
  args.ExpectEnd();
  Demo demo;
  std::cout
      << "vantor demo: a guided run of Vantor.dll (times since the start, ids of the printing thread)\n";
  int number = 0;
  int failedSteps = 0;
  bool stopped = false;
  for (const Step& step : kSteps) {
    ++number;
    if (stopped) {
      demo.trace.Heading(std::to_string(number) + ". " + step.title + ": skipped");
      continue;
    }
    demo.trace.Heading(std::to_string(number) + ". " + step.title);
    if (!step.run(demo)) {
      ++failedSteps;
      // Without the library or its workers nothing later means anything.
      stopped = number <= 2;
    }
  }
  for (const Step& step : kCleanUpSteps) {
    ++number;
    demo.trace.Heading(std::to_string(number) + ". " + step.title);
    if (!step.run(demo)) ++failedSteps;
  }
  std::cout << "\n";
  if (failedSteps != 0 || demo.trace.Failures() != 0) {
    std::cout.flush();
    std::cerr << "vantor demo: " << failedSteps << " of " << number << " steps failed ("
              << demo.trace.Failures() << " checks)\n";
    return kExitFailed;
  }
  std::cout << "vantor demo: all " << number << " steps did what they should, in "
            << int(demo.trace.ElapsedMs()) << " ms\n";
  return kExitOk;
}

}  // namespace

const Command kDemoCommand = {"demo", "a guided run of the library, as a host uses it",
                              "usage: vantor demo\n"
                              "\n"
                              "Starts the library on this thread (the main context, with its message loop),\n"
                              "creates two workers, sends and posts messages to them, marshals calls by\n"
                              "thread id, by a bound instance and back to the main context, yields, starts\n"
                              "timers on a worker and on the main thread, writes and reads a profile file\n"
                              "(also scrambled), searches the library's directory for plug-ins, loads and\n"
                              "frees one, converts an address and makes a service address, looks a service\n"
                              "up, destroys the workers and shuts down.\n"
                              "Each step prints what happened, on which thread and when, and checks it;\n"
                              "the exit code is 0 only when every check passed.\n",
                              RunDemo, nullptr};

}  // namespace vantor::tool
