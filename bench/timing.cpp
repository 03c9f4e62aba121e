/*
 * Reads the performance counter as seconds and reduces repeated samples to medians. Both
 * comparison functions call each sampler once and drop the result, then collect samples in a
 * changing order and pass each set to Median.
 */
#include "bench/timing.h"

#include <windows.h>

#include <algorithm>

namespace vantor::bench {

namespace {

double CounterFrequency() {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(frequency.QuadPart);
}

}  // namespace

double NowSeconds() {
  // The frequency is fixed while the system runs, so it is queried on the first call only.
  static const double frequency = CounterFrequency();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / frequency;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t middle = samples.size() / 2;
  if (samples.size() % 2 == 1) return samples[middle];
  return (samples[middle - 1] + samples[middle]) / 2;
}

Comparison Compare(int repetitions, const Sampler& baseline, const Sampler& subject) {
  baseline();
  subject();
  std::vector<double> baselineSamples;
  std::vector<double> subjectSamples;
  for (int i = 0; i < repetitions; ++i) {
    // Alternate which one goes first, so neither always follows the other.
    if (i % 2 == 0) {
      baselineSamples.push_back(baseline());
      subjectSamples.push_back(subject());
    } else {
      subjectSamples.push_back(subject());
      baselineSamples.push_back(baseline());
    }
  }
  Comparison result;
  result.baselineMedian = Median(baselineSamples);
  result.subjectMedian = Median(subjectSamples);
  result.repetitions = repetitions;
  return result;
}

std::vector<double> MedianOfEach(int repetitions, const std::vector<Sampler>& samplers) {
  const size_t count = samplers.size();
  for (const Sampler& sampler : samplers) sampler();
  std::vector<std::vector<double>> samples(count);
  for (int round = 0; round < repetitions; ++round) {
    for (size_t i = 0; i < count; ++i) {
      // With three samplers, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Indexing by sampler
      // keeps the samples apart whatever the order.
      const size_t which = (i + static_cast<size_t>(round)) % count;
      samples[which].push_back(samplers[which]());
    }
  }
  std::vector<double> medians;
  for (auto& sampleSet : samples) medians.push_back(Median(sampleSet));
  return medians;
}

}  // namespace vantor::bench
