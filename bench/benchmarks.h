// The benchmark groups; each adds its rows to the table.
#pragma once

#include <string>

#include "bench/library.h"
#include "bench/results.h"

namespace vantor::bench {

struct Settings {
  int repetitions = 15;
  // 1 for a full run; smaller values shorten every batch (a quick check that
  // the harness works, not a measurement).
  double scale = 1.0;
  std::string dataDirectory;  // where the generated profile files go, with a trailing backslash
};

// Batch size `full` shortened by the settings' scale, at least 1.
int Scaled(const Settings& settings, int full);

void RunMessagingBenchmarks(const Library& library, const Settings& settings, ResultTable* table);
void RunTimerBenchmarks(const Library& library, const Settings& settings, ResultTable* table);
void RunProfileBenchmarks(const Library& library, const Settings& settings, ResultTable* table);

}  // namespace vantor::bench
