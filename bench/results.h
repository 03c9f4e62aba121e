// The result table of the benchmarks: one row per figure, a ratio against a
// baseline measured in the same run, its target and whether it was met.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace vantor::bench {

constexpr double kNoTarget = 0;

struct ResultRow {
  std::string benchmark;  // what was measured, against which baseline
  std::string subject;    // short names of the two sides, for the medians table
  std::string baseline;
  Comparison comparison;
  double target = kNoTarget;  // the ratio must be at most this; kNoTarget: reported only
  bool measured = false;      // false when the export under test is missing
};

class ResultTable {
 public:
  void Add(ResultRow row);
  // A figure that could not be taken, for instance because the library lacks
  // the export; it shows as such instead of disappearing.
  void AddMissing(const std::string& benchmark, double target, const std::string& why);

  // The main table, columns benchmark | ratio | target | met.
  void WriteRatios(FILE* out) const;
  // Both medians of every figure, in microseconds per operation.
  void WriteMedians(FILE* out) const;

  int MissedTargets() const;

 private:
  std::vector<ResultRow> rows_;
};

}  // namespace vantor::bench
