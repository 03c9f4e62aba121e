// Native benchmarks of the platform-neutral profile reads (Google
// Benchmark): the one-pass reads against the reads as defined, line by line
// through stdio, which this program links in place of the engine's own read
// entry points. Each pair reads the last key of the same generated file.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "profile/engine/ini_engine.h"
#include "profile/engine/read/ini_scan.h"
#include "profile/profile_reader.h"
#include "profile/scramble.h"
#include "tests/profile/support/given_dispatch.h"

namespace {

constexpr int kLinesPerSection = 10;
constexpr int kTextKeys = kLinesPerSection - 2;
constexpr size_t kLineCapacity = 128;
constexpr uint32_t kValueCapacity = 4096;
constexpr char kLastKey[] = "Count";

// The Windows benchmark's file: sections of a header, eight text keys and
// "Count", CR LF line ends.
struct ProfileFile {
  std::string path;
  std::string lastSection;
};

ProfileFile MakeFile(int lines) {
  const int sections = lines / kLinesPerSection;
  std::string text;
  char line[kLineCapacity];
  for (int section = 0; section < sections; ++section) {
    snprintf(line, sizeof line, "[Printer%06d]\r\n", section);
    text += line;
    for (int key = 0; key < kTextKeys; ++key) {
      snprintf(line, sizeof line, "Setting%02d = value %d of printer %d\r\n", key, key, section);
      text += line;
    }
    snprintf(line, sizeof line, "%s=%d\r\n", kLastKey, 1000 + section);
    text += line;
  }
  ProfileFile file;
  file.path = "/tmp/vantor-native-bench-" + std::to_string(getpid()) + "-" + std::to_string(lines) + ".ini";
  snprintf(line, sizeof line, "Printer%06d", sections - 1);
  file.lastSection = line;
  FILE* out = fopen(file.path.c_str(), "wb");
  if (out != nullptr) {
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
  }
  return file;
}

const ProfileFile& FileOf(int lines) {
  static const ProfileFile small = MakeFile(1000);
  static const ProfileFile large = MakeFile(100000);
  return lines == 1000 ? small : large;
}

// The format dispatch as given: two marker tests, then the read.
int32_t GivenDispatch(const char* section, const char* key, char* out, const char* path) {
  return vantor::test::GivenReadString(section, key, "NONE", out, kValueCapacity, path);
}

void BM_GivenDispatch(benchmark::State& state) {
  const ProfileFile& file = FileOf(static_cast<int>(state.range(0)));
  char out[kValueCapacity];
  for (auto _ : state)
    benchmark::DoNotOptimize(GivenDispatch(file.lastSection.c_str(), kLastKey, out, file.path.c_str()));
}

void BM_OnePassDispatch(benchmark::State& state) {
  const ProfileFile& file = FileOf(static_cast<int>(state.range(0)));
  char out[kValueCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantor::ReadProfileString(file.lastSection.c_str(), kLastKey, "NONE", out,
                                                       kValueCapacity, file.path.c_str()));
  }
}

void BM_LineByLineRead(benchmark::State& state) {
  const ProfileFile& file = FileOf(static_cast<int>(state.range(0)));
  char out[kValueCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantor::IniReadString(file.lastSection.c_str(), kLastKey, "NONE", out,
                                                   kValueCapacity, file.path.c_str()));
  }
}

void BM_OnePassRead(benchmark::State& state) {
  const ProfileFile& file = FileOf(static_cast<int>(state.range(0)));
  char out[kValueCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantor::ScanReadString(file.lastSection.c_str(), kLastKey, "NONE", out,
                                                    kValueCapacity, file.path.c_str()));
  }
}

// The floor of a read without a cache: open, read every byte, close.
void BM_ReadFloor(benchmark::State& state) {
  const ProfileFile& file = FileOf(static_cast<int>(state.range(0)));
  std::string buffer(static_cast<size_t>(state.range(0)) * 64, '\0');
  for (auto _ : state) {
    FILE* in = fopen(file.path.c_str(), "rb");
    benchmark::DoNotOptimize(fread(&buffer[0], 1, buffer.size(), in));
    fclose(in);
  }
}

BENCHMARK(BM_ReadFloor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineByLineRead)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePassRead)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GivenDispatch)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePassDispatch)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(FileOf(1000).path.c_str());
  unlink(FileOf(100000).path.c_str());
  return 0;
}
