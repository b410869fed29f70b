// The test program's own operator new, so that an allocation of the code under test can be made
// to fail; while no failure is asked for, every test of the program allocates as usual.
#pragma once

namespace zephlo::test {

// Lets `allowed` allocations through, then fails the next one (std::bad_alloc) and no other.
void failAllocationAfter(long allowed);
// Stops any failure still asked for; true when the one asked for happened.
bool stopFailingAllocations();

}  // namespace zephlo::test
