// Runs every benchmark and prints the table of ratios; the medians behind
// them go to the file named by --medians.
//
//   vantor_bench.exe --dll=PATH [--data=DIR] [--repetitions=N] [--scale=X]
//                    [--medians=FILE] [--only=messaging|timers|profile]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/benchmarks.h"

namespace vantor::bench {

int Scaled(const Settings& settings, int full) {
  // The cast drops the fraction: 40 at scale 0.02 gives 0.8, so 0, which is then raised to 1 to
  // leave a batch with something to time.
  const int scaled = static_cast<int>(full * settings.scale);
  return scaled < 1 ? 1 : scaled;
}

namespace {

struct Options {
  std::string dll = "Vantor.dll";
  std::string medians;
  std::string only;
  Settings settings;
};

bool Option(const char* argument, const char* name, std::string* value) {
  const size_t length = std::strlen(name);
  // A match of all `length` characters keeps argument[length] in bounds, and the '=' there keeps
  // --data from accepting --database=x.
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
  *value = argument + length + 1;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (Option(argv[i], "--dll", &options->dll) || Option(argv[i], "--medians", &options->medians) ||
        Option(argv[i], "--only", &options->only)) {
      continue;
    }
    if (Option(argv[i], "--data", &value)) {
      // An empty value stays empty, as a lone backslash would mean the root of the current drive.
      if (!value.empty() && value.back() != '\\') value += '\\';
      options->settings.dataDirectory = value;
    } else if (Option(argv[i], "--repetitions", &value)) {
      options->settings.repetitions = std::atoi(value.c_str());
    } else if (Option(argv[i], "--scale", &value)) {
      options->settings.scale = std::atof(value.c_str());
    } else {
      std::fprintf(stderr, "bench: unknown argument %s\n", argv[i]);
      return false;
    }
  }
  // atoi and atof give 0 for text that is no number, so --scale=abc is refused here along with
  // zero and negative values.
  return options->settings.repetitions > 0 && options->settings.scale > 0;
}

// Only exact group names match; with an unknown name no group runs and the table stays empty.
bool Wanted(const Options& options, const char* group) {
  return options.only.empty() || options.only == group;
}

}  // namespace

}  // namespace vantor::bench

int main(int argc, char** argv) {
  using namespace vantor::bench;
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  Library library;
  if (!LoadLibraryUnderTest(options.dll.c_str(), &library)) {
    std::fprintf(stderr, "bench: cannot load %s\n", options.dll.c_str());
    return 1;
  }
  // This thread becomes the main context.
  const bool started = library.Startup != nullptr && library.Startup() == 0;
  // A failed start does not end the run: the groups still get the library, and only the Shutdown
  // call is dropped.
  if (!started) std::fprintf(stderr, "bench: the library did not start\n");

  ResultTable table;
  if (Wanted(options, "messaging")) RunMessagingBenchmarks(library, options.settings, &table);
  if (Wanted(options, "timers")) RunTimerBenchmarks(library, options.settings, &table);
  if (Wanted(options, "profile")) RunProfileBenchmarks(library, options.settings, &table);

  table.WriteRatios(stdout);
  if (!options.medians.empty()) {
    FILE* out = std::fopen(options.medians.c_str(), "w");
    if (out != nullptr) {
      table.WriteMedians(out);
      std::fclose(out);
    }
  }
  if (started && library.Shutdown != nullptr) library.Shutdown();
  std::fprintf(stderr, "bench: %d target(s) missed\n", table.MissedTargets());
  // Missed targets show only in the line above; the exit code stays 0, while 2 means bad arguments
  // and 1 a DLL that did not load.
  return 0;
}
