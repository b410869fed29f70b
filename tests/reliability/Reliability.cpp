/*
 * Turns the environment, the build kind, child output and timing samples into values the tests can
 * compare or print. The functions share no state and can be called in any order.
 */
#include "tests/reliability/Reliability.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zephlo::test {

bool fullRun() {
  const char* v = std::getenv("ZEPHLO_RELIABILITY_FULL");
  return v && *v && std::string(v) != "0";
}

double boundSlack() {
#if defined(__SANITIZE_ADDRESS__)
  return 10.0;
#else
  return 1.0;
#endif
}

std::map<std::string, long long> fieldsOf(const std::string& line) {
  std::map<std::string, long long> out;
  std::istringstream in(line);
  std::string name;
  std::string value;
  while (in >> name >> value) {
    char* end = nullptr;
    long long n = std::strtoll(value.c_str(), &end, 10);
    if (end && *end == '\0') out[name] = n;
  }
  return out;
}

double quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Rounds to the nearest rank: five samples at q 0.5 give 0.5 * 4 + 0.5 = 2.5, cut to index 2,
  // the middle one.
  const auto i = static_cast<size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(i, samples.size() - 1)];
}

void report(const std::string& what) {
  std::printf("[ figure   ] %s\n", what.c_str());
  std::fflush(stdout);
}

}  // namespace zephlo::test
