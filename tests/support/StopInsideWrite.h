// Stopping a writer process between the moment its temporary file exists and its rename, so
// that a test sees that window every time instead of hoping a kill or a read lands in it.
#pragma once

#include <filesystem>

#include "tests/support/ChildProcess.h"

namespace zephlo::test {

// Watches `directory` for the writer's temporary files (".<name>.tmp-..."); at each one, stops
// the writer (SIGSTOP) and keeps it stopped if a temporary is still there, which means it is
// inside a write. Otherwise it lets the writer go on and waits for the next one. True once the
// writer is stopped inside a write; false when the writer ended or none of `attempts` writes
// could be caught inside (a machine where each write ends before a signal lands).
bool stopInsideWrite(ChildProcess& writer, const std::filesystem::path& directory,
                     int attempts = 1000);

// How many temporaries of writers are in `directory`.
size_t temporariesIn(const std::filesystem::path& directory);

}  // namespace zephlo::test
