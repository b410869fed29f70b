// What the reliability tests share: how big a run is, how far a slow build stretches the time
// and memory bounds, and reading the "name value name value" lines the test child prints.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zephlo::test {

// ZEPHLO_RELIABILITY_FULL=1 runs each test at its full size (minutes instead of seconds).
bool fullRun();

// Sanitizers make code several times slower and keep freed memory aside for a while, so time
// and memory bounds are multiplied by this in such a build; elsewhere it is 1.
double boundSlack();

// "keys 3 us 120 rss-kb 0" as {keys: 3, us: 120, rss-kb: 0}; words without a number are skipped.
std::map<std::string, long long> fieldsOf(const std::string& line);

// The value at fraction q (0..1) of the sorted samples; 0 for none.
double quantile(std::vector<double> samples, double q);

// Prints one figure for the record, so that the run's log holds what the test measured.
void report(const std::string& what);

}  // namespace zephlo::test
