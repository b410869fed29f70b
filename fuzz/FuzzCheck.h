// FUZZ_CHECK: a property a fuzz target holds the code to. A broken one prints what was expected
// and aborts, which libFuzzer reports as a crash and keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Value.h"

namespace zephlo::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, what, detail.c_str());
  std::abort();
}

}  // namespace zephlo::fuzz

#define FUZZ_CHECK(cond, detail)                                                       \
  do {                                                                                 \
    if (!(cond)) ::zephlo::fuzz::fail(__FILE__, __LINE__, #cond, std::string(detail)); \
  } while (0)
