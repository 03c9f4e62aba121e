// Timing kit of the benchmarks: a performance-counter clock, repeated samples
// of a baseline and a subject taken in turn, and the ratio of their medians.
#pragma once

#include <functional>
#include <vector>

namespace vantor::bench {

// Seconds since an arbitrary start, from QueryPerformanceCounter.
double NowSeconds();

// Measures a timed region: Elapsed() gives the seconds since construction or
// the last Restart().
class Stopwatch {
 public:
  Stopwatch() : start_(NowSeconds()) {}
  void Restart() { start_ = NowSeconds(); }
  double Elapsed() const { return NowSeconds() - start_; }

 private:
  double start_;
};

double Median(std::vector<double> samples);

// One sample: runs a batch and returns the seconds per operation of its timed
// region only, so that per-call setup (stamping a file, say) stays outside.
using Sampler = std::function<double()>;

struct Comparison {
  double baselineMedian = 0;  // seconds per operation
  double subjectMedian = 0;
  int repetitions = 0;
  double Ratio() const { return baselineMedian > 0 ? subjectMedian / baselineMedian : 0; }
};

// Takes one untimed warm-up sample of each, then `repetitions` samples of
// each, alternating baseline and subject so that a drift of the machine hits
// both alike, and compares the medians.
Comparison Compare(int repetitions, const Sampler& baseline, const Sampler& subject);

// Takes one untimed warm-up sample of each sampler, then `repetitions`
// rounds in which every sampler gives one sample, the order rotating from
// round to round; gives the median of each, in the samplers' order. For
// figures that share their baselines, which are then measured once.
std::vector<double> MedianOfEach(int repetitions, const std::vector<Sampler>& samplers);

// Accumulates the time of many short timed regions within one sample.
class Accumulator {
 public:
  void Start() { watch_.Restart(); }
  void Stop() { total_ += watch_.Elapsed(); }
  double PerOperation(int operations) const { return operations > 0 ? total_ / operations : 0; }

 private:
  Stopwatch watch_;
  double total_ = 0;
};

}  // namespace vantor::bench
