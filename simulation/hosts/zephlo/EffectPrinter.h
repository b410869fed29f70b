// Prints the effects (platform/base/Effect.h) as they happen: one readable line each (a service
// action's lines), or one JSON object a line ({"effect": kind, ...fields}). Lines go to standard
// output through Output.h; in text, a run of identical lines is folded into one with its count
// (writeFoldableLine). Every effect line of the command line is rendered here.
//
// A one-shot command runs the deliverables' delayed work on its own clock, at once (SettingsApp's
// skipping clock). An effect that came from such a timer says how long after the command's start
// it would have come on the device: in text "  (after 0.5 s)" at the end of its line, in --json
// a last field "after" in seconds. The delay is the one the code asked for (RunLoop's
// runningTimerDelay), to the millisecond. Effects of the command's own work, and every effect of
// a command that keeps real time, carry nothing.
#pragma once

#include <optional>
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

// The effect's text line (a service action's lines, joined by newlines, each with the delay),
// its fields as its JSON line holds them (without "effect" and "after"), and that line; `after`:
// the delay of a timer's effect, in seconds.
std::string describeEffect(const platform::Effect& effect,
                           std::optional<double> after = std::nullopt);
platform::Dictionary effectFields(const platform::Effect& effect);
std::string effectJsonLine(const platform::Effect& effect,
                           std::optional<double> after = std::nullopt);

// The delay from the command's start of the effect being reported now: the running timer's, when
// the main loop runs on the skipping clock; nullopt otherwise.
std::optional<double> currentEffectDelay();

// While held, the platform's effects are kept back; released, they print in order. A command
// holds them while it checks its arguments, so that a refused command prints only its one-line
// error.
void holdEffects();
void releaseEffects();

// Whether an effect's line was dropped for lack of memory (the work itself went on).
bool effectLineLostToMemory();

}  // namespace zephlo::host
