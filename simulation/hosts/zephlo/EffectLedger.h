// What a command's effects tell of its outcome, noted from the typed effects as they are
// reported (EffectPrinter's sink notes each): the first failure, the first failed read, and the
// writes done and failed. A deliverable may drop a write's result (the panes do, as on the
// device); the host still knows it from here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/base/Effect.h"

namespace zephlo::host {

class EffectLedger {
 public:
  struct Writes {
    std::size_t done = 0;
    std::size_t failed = 0;
  };

  void note(const platform::Effect& effect);

  // The first failure, as a person reads it ("could not write path: error"), if any: a command
  // that ends after one has not done what it was asked, whatever else went well. Failures: a
  // write or a removal that failed (a removal of a file not there is none), a post that failed,
  // and a read that failed in a command that writes or removes a file (its change, or what it
  // shows of it, then came from defaults, not from the file).
  std::optional<std::string> firstFailure() const;
  // The first read that failed ("could not read path: error"), whatever followed it: a command
  // that finds its arguments wrong after one ("no row 0") judged them on defaults.
  const std::optional<std::string>& firstFailedRead() const { return failedRead_; }
  // The files written so far ("file-written"), done and failed.
  Writes writes() const { return writes_; }

 private:
  std::optional<std::string> failure_;
  std::optional<std::string> failedRead_;
  bool changedFiles_ = false;
  Writes writes_;
};

// The running command's ledger.
EffectLedger& commandEffects();

}  // namespace zephlo::host
