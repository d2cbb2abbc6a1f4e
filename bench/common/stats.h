// Small statistics over samples.
#pragma once

#include <vector>

namespace uvclq73::bench {

double median(std::vector<double> v);
// Nearest-rank percentile, p in 0..100.
double percentile(std::vector<double> v, double p);
double mean(const std::vector<double> &v);
double stddev(const std::vector<double> &v);  // sample standard deviation
double minimum(const std::vector<double> &v);
double maximum(const std::vector<double> &v);

}  // namespace uvclq73::bench
