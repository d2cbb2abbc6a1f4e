/*
 * Reduces a list of samples to one number, giving 0 for an empty list. The functions that sort
 * work on their own copy, so the caller's order is kept.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace uvclq73::bench {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Ranks count from 1: 30 samples at p = 95 give 28.5, rounded up to 29, so v[28]. Raising rank 0
  // to 1 makes p = 0 the smallest sample.
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  if (rank < 1) rank = 1;
  if (rank > v.size()) rank = v.size();
  return v[rank - 1];
}

double mean(const std::vector<double> &v) {
  if (v.empty()) return 0;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

double stddev(const std::vector<double> &v) {
  if (v.size() < 2) return 0;
  double m = mean(v), sum = 0;
  for (double x : v) sum += (x - m) * (x - m);
  // For 2, 4, 6 the squares sum to 8, and 8 / 2 gives 2.
  return std::sqrt(sum / static_cast<double>(v.size() - 1));
}

double minimum(const std::vector<double> &v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double maximum(const std::vector<double> &v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace uvclq73::bench
