// The reader gate's cost, built twice: with the gate, and with the no-op gate
// as the baseline of a read without one. Each build measures its reads
// against the floor in its own run; bench/gate_rows.py sets the two side by
// side. Prints rows of the ratio table; appends the medians to --medians.
//
//   vantor_gate_bench.exe --label=TEXT --data=DIR [--repetitions=N] [--medians=FILE] [--writes]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/profile_files.h"
#include "bench/results.h"
#include "bench/timing.h"
#include "profile/engine/ini_engine.h"
#include "profile/profile_reader.h"

namespace vantor::bench {
namespace {

constexpr uint32_t kValueCapacity = 4096;
constexpr char kNotFound[] = "NONE";
constexpr int kThreads = 4;

struct SizeCase {
  int lines;
  int callsPerSample;
};
constexpr SizeCase kSizes[] = {{1000, 40}, {100000, 4}};
constexpr int kWriteLines = 1000;
constexpr int kWritesPerSample = 10;

struct Options {
  std::string label;
  std::string data;
  std::string medians;
  int repetitions = 15;
  bool writes = false;
};

bool Option(const char* argument, const char* name, std::string* value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
  *value = argument + length + 1;
  return true;
}

std::string SizeLabel(int lines) {
  char label[32];
  std::snprintf(label, sizeof label, "%d,%03d lines", lines / 1000, lines % 1000);
  return label;
}

void ReadFloorOnce(const std::string& path, std::vector<char>* buffer) {
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD read = 0;
  ::ReadFile(handle, buffer->data(), static_cast<DWORD>(buffer->size()), &read, nullptr);
  ::CloseHandle(handle);
}

// The format dispatch that every export read makes: one pass over the file.
void ReadOnce(const ProfileFile& file, char* out) {
  ReadProfileString(file.lastSection.c_str(), kLastKey, kNotFound, out, kValueCapacity, file.path.c_str());
}

// Seconds per operation of `calls` operations on each of kThreads threads
// started together: the time of the whole batch over all its operations.
template <typename Operation>
double Parallel(int calls, Operation operation) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ++ready;
      while (!go) std::this_thread::yield();
      for (int i = 0; i < calls; ++i) operation();
    });
  }
  while (ready < kThreads) std::this_thread::yield();
  Stopwatch watch;
  go = true;
  for (std::thread& thread : threads) thread.join();
  return watch.Elapsed() / (static_cast<double>(calls) * kThreads);
}

void BenchReads(const Options& options, const SizeCase& size, ResultTable* table) {
  ProfileFile file;
  if (!WriteProfileFile(options.data + "gate-" + std::to_string(size.lines) + ".ini", size.lines, &file)) {
    std::fprintf(stderr, "gate bench: cannot write the profile file\n");
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(file.bytes));
  const int calls = size.callsPerSample;
  std::vector<Sampler> samplers;
  samplers.push_back([&] {
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) ReadFloorOnce(file.path, &buffer);
    return watch.Elapsed() / calls;
  });
  samplers.push_back([&] {
    char out[kValueCapacity];
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) ReadOnce(file, out);
    return watch.Elapsed() / calls;
  });
  samplers.push_back([&] {
    return Parallel(calls, [&] {
      thread_local std::vector<char> own;  // each thread's buffer, allocated once, as the floor's
      if (own.size() != buffer.size()) own.resize(buffer.size());
      ReadFloorOnce(file.path, &own);
    });
  });
  samplers.push_back([&] {
    return Parallel(calls, [&] {
      char out[kValueCapacity];
      ReadOnce(file, out);
    });
  });
  const std::vector<double> medians = MedianOfEach(options.repetitions, samplers);
  const std::string label = SizeLabel(size.lines);
  table->Add(ResultRow{
      "ReadProfileString " + options.label + ", last key, " + label + " / CreateFileA + ReadFile floor",
      "ReadProfileString", "CreateFileA + ReadFile floor",
      Comparison{medians[0], medians[1], options.repetitions}, kNoTarget, true});
  // Time per read over the floor's: at most 1.25 is at least 0.8 of its throughput.
  constexpr double kParallelTarget = 1.25;
  table->Add(ResultRow{std::to_string(kThreads) + " threads, ReadProfileString " + options.label + ", " +
                           label + " / " + std::to_string(kThreads) + " threads of the floor (time per read)",
                       "ReadProfileString x4", "floor x4",
                       Comparison{medians[2], medians[3], options.repetitions}, kParallelTarget, true});
  ::DeleteFileA(file.path.c_str());
}

// One write's latency alone, and beside a reader that never pauses.
void BenchWrites(const Options& options, ResultTable* table) {
  ProfileFile file;
  if (!WriteProfileFile(options.data + "gate-write.ini", kWriteLines, &file)) return;
  int turn = 0;
  auto writes = [&] {
    Stopwatch watch;
    for (int i = 0; i < kWritesPerSample; ++i) {
      IniWriteString(file.lastSection.c_str(), kLastKey, (++turn % 2) ? "1" : "2", file.path.c_str());
    }
    return watch.Elapsed() / kWritesPerSample;
  };
  auto besideReader = [&] {
    std::atomic<bool> done{false};
    std::thread reader([&] {
      char out[kValueCapacity];
      while (!done) ReadOnce(file, out);
    });
    const double perWrite = writes();
    done = true;
    reader.join();
    return perWrite;
  };
  const Comparison comparison = Compare(options.repetitions, writes, besideReader);
  table->Add(ResultRow{
      "IniWriteString " + options.label + ", " + SizeLabel(kWriteLines) + ", 1 hot reader / no reader",
      "IniWriteString, 1 hot reader", "IniWriteString, no reader", comparison, kNoTarget, true});
  ::DeleteFileA(file.path.c_str());
}

}  // namespace
}  // namespace vantor::bench

int main(int argc, char** argv) {
  using namespace vantor::bench;
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (Option(argv[i], "--label", &options.label) || Option(argv[i], "--data", &options.data) ||
        Option(argv[i], "--medians", &options.medians)) {
      continue;
    }
    if (Option(argv[i], "--repetitions", &value)) {
      options.repetitions = std::atoi(value.c_str());
    } else if (std::strcmp(argv[i], "--writes") == 0) {
      options.writes = true;
    } else {
      std::fprintf(stderr, "gate bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!options.data.empty() && options.data.back() != '\\') options.data += '\\';
  ResultTable table;
  for (const SizeCase& size : kSizes) BenchReads(options, size, &table);
  if (options.writes) BenchWrites(options, &table);
  table.WriteRatios(stdout);
  if (!options.medians.empty()) {
    FILE* out = std::fopen(options.medians.c_str(), "a");
    if (out != nullptr) {
      table.WriteMedians(out);
      std::fclose(out);
    }
  }
  return 0;
}
