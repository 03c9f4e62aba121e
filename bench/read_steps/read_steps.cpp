// The cost of one profile read, step by step: the engine's read taken apart
// into the calls it makes, each timed on its own over the same file, beside
// the whole read (the cache on and off, and right after a change) and the
// floor of a read that keeps no cache. Every step gives one sample in every
// round, so that the machine's load falls on all alike. Prints one line per
// step and size (microseconds, medians).
//
//   vantor_read_steps.exe --data=DIR [--repetitions=N]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/profile_files.h"
#include "bench/timing.h"
#include "profile/engine/platform/bulk_file.h"
#include "profile/engine/platform/read_cache_system.h"
#include "profile/engine/read/read_cache.h"
#include "profile/engine/write/reader_gate.h"
#include "profile/profile_reader.h"

namespace vantor::bench {
namespace {

constexpr int kSizes[] = {1000, 100000};
constexpr int kDefaultRepetitions = 25;
constexpr int kCallsPerSample = 20;
constexpr uint32_t kValueCapacity = 4096;
constexpr char kNotFound[] = "NONE";
constexpr char kCacheSwitch[] = "VANTOR_PROFILE_CACHE";
// Older than the read cache's age rule, so that its copy of the file holds.
constexpr DWORD kCacheAgeMilliseconds = 2300;

// A step: `run` once per call, with `setUp` before each call, untimed.
struct Step {
  const char* name;
  std::function<void()> run;
  std::function<void()> setUp = nullptr;
};

Sampler SamplerOf(const Step& step) {
  return [&step] {
    Accumulator timed;
    for (int i = 0; i < kCallsPerSample; ++i) {
      if (step.setUp) step.setUp();
      timed.Start();
      step.run();
      timed.Stop();
    }
    return timed.PerOperation(kCallsPerSample);
  };
}

void SetCache(bool on) { ::SetEnvironmentVariableA(kCacheSwitch, on ? nullptr : "0"); }

void RunSize(const std::string& data, int lines, int repetitions) {
  ProfileFile file, changed;
  const std::string stem = data + "read-steps-" + std::to_string(lines);
  if (!WriteProfileFile(stem + ".ini", lines, &file) ||
      !CopyProfileFile(file, stem + "-changed.ini", &changed)) {
    std::fprintf(stderr, "read_steps: cannot write %s\n", file.path.c_str());
    return;
  }
  ::Sleep(kCacheAgeMilliseconds);
  const char* path = file.path.c_str();
  const char* section = file.lastSection.c_str();
  std::vector<char> buffer(static_cast<size_t>(file.bytes) + 1);
  char out[kValueCapacity];
  char key[kCacheKeyCapacity];
  MakeCacheKey(path, key, sizeof key);
  auto stampChanged = [&changed] { StampWriteTime(changed.path, 0); };
  const std::vector<Step> steps = {
      {"floor: CreateFileA, ReadFile, CloseHandle",
       [&] {
         HANDLE handle = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         DWORD read = 0;
         ::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
         ::CloseHandle(handle);
       }},
      {"whole read, cache off (ReadProfileString)",
       [&] { ReadProfileString(section, kLastKey, kNotFound, out, kValueCapacity, path); },
       [] { SetCache(false); }},
      {"whole read, cache on, unchanged file",
       [&] { ReadProfileString(section, kLastKey, kNotFound, out, kValueCapacity, path); },
       [] { SetCache(true); }},
      {"whole read, cache on, its copy taken (the first read of an old file)",
       [&] { ReadProfileString(section, kLastKey, kNotFound, out, kValueCapacity, path); },
       [] {
         SetCache(true);
         EmptyReadCache();
       }},
      {"whole read, cache on, right after a change",
       [&] { ReadProfileString(section, kLastKey, kNotFound, out, kValueCapacity, changed.path.c_str()); },
       [&] {
         SetCache(true);
         stampChanged();
       }},
      {"cache switch asked (environment)", [] { (void)ReadCacheSwitchedOff(); }},
      {"cache key made (full path)", [&] { MakeCacheKey(path, key, sizeof key); }},
      {"stamp taken (attribute query by name)",
       [&] {
         FileStamp stamp;
         QueryFileStamp(key, &stamp);
       }},
      {"BulkFile opened (CreateFileA, GetFileType) and closed",
       [&] {
         BulkFile bulk;
         bulk.Open(path);
       }},
      {"BulkFile opened, reader slot locked, closed",
       [&] {
         BulkFile bulk;
         bulk.Open(path);
         const ReaderPass pass(bulk.Handle());
       }},
      {"BulkFile opened, read to its end, closed",
       [&] {
         BulkFile bulk;
         bulk.Open(path);
         while (bulk.Read(buffer.data(), buffer.size()) != 0) {
         }
       }},
      {"BulkFile opened, reader slot locked, read to its end, closed",
       [&] {
         BulkFile bulk;
         bulk.Open(path);
         const ReaderPass pass(bulk.Handle());
         while (bulk.Read(buffer.data(), buffer.size()) != 0) {
         }
       }},
  };
  std::vector<Sampler> samplers;
  for (const Step& step : steps) samplers.push_back(SamplerOf(step));
  const std::vector<double> medians = MedianOfEach(repetitions, samplers);
  SetCache(true);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::printf("| %d lines | %s | %.2f us |\n", file.lines, steps[i].name, medians[i] * 1e6);
  }
  ::DeleteFileA(file.path.c_str());
  ::DeleteFileA(changed.path.c_str());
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
