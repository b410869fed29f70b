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

// The first write the platform reported as failed ("path: error"), if any: a command that
// ends after one has not done what it was asked, whatever else went well.
std::optional<std::string> firstFailedWrite();

// Whether an effect's line was dropped for lack of memory (the effect itself went on): the
// command ends as out of memory.
bool effectLineLostToMemory();

}  // namespace zephlo::host
