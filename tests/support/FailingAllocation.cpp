/*
 * Replaces the program's global new and delete with malloc and free; a countdown shared by the
 * scalar and array forms makes one chosen allocation throw.
 */
#include "tests/support/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations to let through before one fails; negative: none fails.
long gAllowed = -1;
bool gFailed = false;

void* allocate(std::size_t size) {
  if (gAllowed == 0) {
    // Disarmed before the throw, so that allocations made while the exception is handled go
    // through.
    gAllowed = -1;
    gFailed = true;
    throw std::bad_alloc();
  }
  if (gAllowed > 0) --gAllowed;
  // malloc(0) may return null, which would pass for exhausted memory here.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zephlo::test {

void failAllocationAfter(long allowed) {
  gFailed = false;
  gAllowed = allowed;
}

bool stopFailingAllocations() {
  gAllowed = -1;
  return gFailed;
}

}  // namespace zephlo::test
