// Prints the platform's effects (a signal posted, a file written, ...) as they happen: one
// readable line each, or one JSON object a line ({"effect": kind, ...fields}). Lines go to
// standard output through Output.h, each as it happens.
#pragma once

#include <optional>
#include <string>

#include "platform/base/Effects.h"

namespace zephlo::host {

enum class OutputMode { Text, Json };

// Installs the printer as the platform's effect sink.
void printEffects(OutputMode mode);

std::string describeEffect(const platform::Effect& effect);

// While held, effects are kept back; released, they print in order. A command holds them while
// it checks its arguments, so that a refused command prints only its one-line error.
void holdEffects();
void releaseEffects();

// The first failure the platform reported, as a person reads it ("could not write path: error"),
// if any: a command that ends after one has not done what it was asked, whatever else went well.
// Failures: a write or a removal that failed (a removal of a file not there is none), a post
// that failed, and a read that failed in a command that writes or removes a file (its change, or
// what it shows of it, then came from defaults, not from the file).
std::optional<std::string> firstFailure();
// The first read that failed ("could not read path: error"), whatever followed it: a command
// that finds its arguments wrong after one ("no row 0") judged them on defaults.
std::optional<std::string> firstFailedRead();

// Whether an effect or its line was dropped for lack of memory (the work itself went on): the
// command ends as out of memory.
bool effectLineLostToMemory();

}  // namespace zephlo::host
