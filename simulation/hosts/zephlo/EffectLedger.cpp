/*
 * Folds effects one at a time into the first failure, the first failed read and the write counts.
 * Whether a failed read counts as a failure is decided only when firstFailure is called, because
 * the write that makes it matter may come later.
 */
#include "hosts/zephlo/EffectLedger.h"

namespace zephlo::host {

namespace fx = platform::effect;

void EffectLedger::note(const platform::Effect& effect) {
  auto fail = [this](const char* what, const std::string& subject, const std::string& why) {
    if (!failure_) failure_ = std::string(what) + subject + ": " + why;
  };
  if (const auto* e = std::get_if<fx::FileWritten>(&effect)) {
    // Set for a failed write too: the attempt is enough to make a failed read count.
    changedFiles_ = true;
    ++(e->ok ? writes_.done : writes_.failed);
    if (!e->ok) fail("could not write ", e->path, e->error);
  } else if (const auto* e = std::get_if<fx::FileRemoved>(&effect)) {
    changedFiles_ = true;
    if (!e->ok) fail("could not remove ", e->path, e->error);
  } else if (const auto* e = std::get_if<fx::SignalPosted>(&effect)) {
    if (!e->ok) fail("could not post ", e->name, e->error);
  } else if (const auto* e = std::get_if<fx::FileReadFailed>(&effect)) {
    if (!failedRead_) failedRead_ = "could not read " + e->path + ": " + e->error;
  }
}

std::optional<std::string> EffectLedger::firstFailure() const {
  if (!failure_ && changedFiles_) return failedRead_;
  return failure_;
}

EffectLedger& commandEffects() {
  static EffectLedger ledger;
  return ledger;
}

}  // namespace zephlo::host
