// The cost of one profile write, step by step: the engine's write taken
// apart into the calls it makes, each timed on its own over the same file,
// beside the whole write and the floor of a durable replace of the same
// bytes. Prints one line per step and size (milliseconds, medians).
//
//   vantor_write_steps.exe --data=DIR [--repetitions=N]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/profile_files.h"
#include "bench/timing.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/read/read_cache.h"
#include "profile/engine/write/file_saver.h"
#include "profile/engine/write/profile_rewrite.h"
#include "profile/engine/write/reader_gate.h"
#include "profile/engine/write/save_journal.h"
#include "profile/engine/write/write_lock.h"

namespace vantor::bench {
namespace {

constexpr int kSizes[] = {1000, 100000};
constexpr int kDefaultRepetitions = 25;

// What a save's journal costs: made, appended to the file of `length`
// bytes, flushed, and cut off again.
void AppendJournal(intptr_t file, uint64_t length, const FileChange& change) {
  const std::string journal = JournalRegion(length, change);
  WriteAt(file, length, journal.data(), journal.size());
  FlushFile(file);
  SetFileLength(file, length);
}

// A step, with what it needs made before each run, untimed.
struct Step {
  Step(const char* stepName, std::function<void()> stepRun, std::function<void()> stepSetUp = nullptr)
      : name(stepName), run(std::move(stepRun)), setUp(std::move(stepSetUp)) {}
  const char* name;
  std::function<void()> run;
  std::function<void()> setUp;
};

double MedianMilliseconds(const Step& step, int repetitions) {
  std::vector<double> samples;
  for (int i = 0; i <= repetitions; ++i) {
    if (step.setUp) step.setUp();
    Stopwatch watch;
    step.run();
    if (i > 0) samples.push_back(watch.Elapsed() * 1000.0);  // the first run warms
  }
  return Median(samples);
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

// The floor: a temporary file written with one call, flushed, moved over.
void DurableReplace(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".floor.tmp";
  HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::FlushFileBuffers(file);
  ::CloseHandle(file);
  ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void RunSize(const std::string& data, int lines, int repetitions) {
  ProfileFile file;
  const std::string stem = data + "steps-" + std::to_string(lines);
  if (!WriteProfileFile(stem + ".ini", lines, &file)) {
    std::fprintf(stderr, "write_steps: cannot write %s\n", file.path.c_str());
    return;
  }
  const std::string path = file.path;
  const char* section = file.lastSection.c_str();
  const std::string stored = ReadAll(path);
  // The name of the first section: the file starts with its header.
  const std::string first = stored.substr(1, stored.find(']') - 1);
  const char* firstSection = first.c_str();
  std::string rewritten;
  std::string plain;
  (void)RewriteProfile(stored, kStreamTextMode, ProfileChange{section, kLastKey, "0"}, &plain);
  int round = 0;
  // The value of the last key, flipped by each step that saves, so that
  // every save changes the file.
  auto nextValue = [&round] { return (round++ % 2) ? "1" : "2"; };
  std::string loaded;
  std::string next;
  // The locked file, for the steps inside a save.
  ScopedPlatformHandle locked;
  FileId id;
  auto openLocked = [&] {
    if (!locked.IsValid() && OpenForUpdate(path.c_str(), &locked) == UpdateOpen::kOpened)
      IdOfFile(locked.Get(), &id);
  };
  const FileChange oneLine = ChangeBetween(plain, plain.substr(0, plain.size() - 3) + "9\r\n");
  std::vector<Step> steps = {
      {"whole IniWriteString", [&] { IniWriteString(section, kLastKey, nextValue(), path.c_str()); }},
      {"floor: temporary, WriteFile, FlushFileBuffers, MoveFileExA", [&] { DurableReplace(path, stored); }},
      {"WriteLock taken and released (open, range lock, identity check)",
       [&] { WriteLock lock(path.c_str()); }},
      {"WriteLock::Load through the locked handle, into a kept buffer",
       [&] {
         WriteLock lock(path.c_str());
         lock.Load(&loaded);
       }},
      {"RewriteProfile, every key line rewritten (blanks around its '=')",
       [&] {
         (void)RewriteProfile(stored, kStreamTextMode, ProfileChange{section, kLastKey, nextValue()},
                              &rewritten);
       }},
      {"RewriteProfile, every line in the plain form already",
       [&] {
         (void)RewriteProfile(plain, kStreamTextMode, ProfileChange{section, kLastKey, nextValue()},
                              &rewritten);
       }},
      {"ChangeBetween the loaded and the rewritten bytes (one line differs)",
       [&] { (void)ChangeBetween(plain, rewritten); }},
      {"journal of a one-line change: made, appended, flushed, cut off",
       [&] { AppendJournal(locked.Get(), plain.size(), oneLine); }, openLocked},
      {"journal of the whole file: made, appended, flushed, cut off",
       [&] { AppendJournal(locked.Get(), plain.size(), WholeFileChange(plain)); }, openLocked},
      {"reader slots taken and released, no reader inside",
       [&] {
         ReaderExclusion readers(locked.Get());
         readers.Take(NowMilliseconds() + 1000);
       },
       openLocked},
      {"one flush: WriteAt of the first bytes + FlushFileBuffers",
       [&] {
         WriteAt(locked.Get(), 0, plain.data(), kMarkBytes);
         FlushFile(locked.Get());
       },
       openLocked},
      {"save of the whole file under the lock (WriteLock::Save without the loaded bytes)",
       [&] {
         WriteLock lock(path.c_str());
         lock.Save(plain);
       },
       [&] { locked.Close(); }},
      {"save of the changed line under the lock (WriteLock::Load, then Save)",
       [&] {
         WriteLock lock(path.c_str());
         lock.Load(&loaded);
         next = loaded;
         next[next.size() - 3] = *nextValue();
         const std::string_view before = loaded;
         lock.Save(next, &before);
       }},
      {"IniWriteString adding or removing a key of the first section (every later byte moves)",
       [&] { IniWriteString(firstSection, "Added", (round++ % 2) ? nullptr : "1", path.c_str()); }},
      {"ForgetCachedCopy", [&] { ForgetCachedCopy(path.c_str()); }},
  };
  for (const Step& step : steps) {
    std::printf("| %d lines | %s | %.3f ms |\n", file.lines, step.name,
                MedianMilliseconds(step, repetitions));
  }
  locked.Close();
  ::DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace vantor::bench

int main(int argc, char** argv) {
  std::string data = ".\\";
  int repetitions = vantor::bench::kDefaultRepetitions;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) data = std::string(argv[i] + 7) + "\\";
    if (std::strncmp(argv[i], "--repetitions=", 14) == 0) repetitions = std::atoi(argv[i] + 14);
  }
  std::printf("| size | step | median |\n|---|---|---:|\n");
  for (int lines : vantor::bench::kSizes) vantor::bench::RunSize(data, lines, repetitions);
  return 0;
}
