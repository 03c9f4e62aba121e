/*
 * Collects benchmark rows in the order they are added, prints them as two Markdown tables and
 * counts the misses. A row comes in either as measured or as missing, in which case its subject
 * field holds the reason. The ratio table shows both kinds, the medians table only the measured
 * ones. A missing row that has a target counts as a miss.
 */
#include "bench/results.h"

namespace vantor::bench {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;

bool HasTarget(const ResultRow& row) { return row.target != kNoTarget; }

// A ratio equal to the target passes. The ratio is compared unrounded, so 1.104 misses a target of
// 1.10.
bool Met(const ResultRow& row) { return row.measured && row.comparison.Ratio() <= row.target; }

}  // namespace

void ResultTable::Add(ResultRow row) {
  // Set here because callers may leave the flag out of their initializer, where it defaults to
  // false.
  row.measured = true;
  rows_.push_back(std::move(row));
}

void ResultTable::AddMissing(const std::string& benchmark, double target, const std::string& why) {
  ResultRow row;
  row.benchmark = benchmark;
  row.subject = why;
  row.target = target;
  rows_.push_back(std::move(row));
}

void ResultTable::WriteRatios(FILE* out) const {
  std::fprintf(out, "| benchmark | ratio | target | met |\n");
  std::fprintf(out, "|---|---:|---:|---|\n");
  for (const ResultRow& row : rows_) {
    std::fprintf(out, "| %s | ", row.benchmark.c_str());
    if (row.measured) {
      std::fprintf(out, "%.3f", row.comparison.Ratio());
    } else {
      std::fprintf(out, "not measured (%s)", row.subject.c_str());
    }
    if (HasTarget(row)) {
      std::fprintf(out, " | %.2f | %s |\n", row.target, Met(row) ? "yes" : "no");
    } else {
      std::fprintf(out, " | none | - |\n");
    }
  }
}

void ResultTable::WriteMedians(FILE* out) const {
  std::fprintf(out, "| benchmark | subject | us/op | baseline | us/op | repetitions |\n");
  std::fprintf(out, "|---|---|---:|---|---:|---:|\n");
  for (const ResultRow& row : rows_) {
    if (!row.measured) continue;
    std::fprintf(out, "| %s | %s | %.2f | %s | %.2f | %d |\n", row.benchmark.c_str(), row.subject.c_str(),
                 row.comparison.subjectMedian * kMicrosecondsPerSecond, row.baseline.c_str(),
                 row.comparison.baselineMedian * kMicrosecondsPerSecond, row.comparison.repetitions);
  }
}

int ResultTable::MissedTargets() const {
  int missed = 0;
  for (const ResultRow& row : rows_) {
    if (HasTarget(row) && !Met(row)) ++missed;
  }
  return missed;
}

}  // namespace vantor::bench
