// Prints the effects (platform/base/Effect.h) as they happen: one readable line each (a service
// action's lines), or one JSON object a line ({"effect": kind, ...fields}). Lines go to standard
// output through Output.h. Every effect line of the command line is rendered here.
#pragma once

#include <string>

#include "platform/base/Effects.h"
#include "platform/base/Value.h"

namespace zephlo::host {

enum class OutputMode { Text, Json };

// Installs the sink of the platform's effects: each is noted in the command's EffectLedger and
// printed.
void printEffects(OutputMode mode);

// What a host reports itself (a choice made, rows reloaded, a signal that arrived, a service
// action), printed at once, held or not.
void showEffect(OutputMode mode, const platform::Effect& effect);

// The effect's text line (a service action's lines, joined by newlines), its fields as its JSON
// line holds them (without "effect"), and that line.
std::string describeEffect(const platform::Effect& effect);
platform::Dictionary effectFields(const platform::Effect& effect);
std::string effectJsonLine(const platform::Effect& effect);

// While held, the platform's effects are kept back; released, they print in order. A command
// holds them while it checks its arguments, so that a refused command prints only its one-line
// error.
void holdEffects();
void releaseEffects();

// Whether an effect's line was dropped for lack of memory (the work itself went on).
bool effectLineLostToMemory();

}  // namespace zephlo::host
