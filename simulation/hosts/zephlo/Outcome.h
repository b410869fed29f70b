// What a command comes to, handed back to main, which turns it into the exit code and at most
// one line on standard error ("zephlo <command>: why"): done (0), not done (1), or a usage error
// (2). A command that finds its job done still ends "not done" when one of its effects failed
// (EffectLedger): main settles that in one place.
#pragma once

#include <string>
#include <utility>

#include "platform/base/Expected.h"

namespace zephlo::host {

class Outcome {
 public:
  enum class Status { Done, NotDone, Usage };

  static Outcome done() { return Outcome(Status::Done, {}); }
  // `why` is what main says; empty when what failed has said it already.
  static Outcome notDone(std::string why = {}) { return Outcome(Status::NotDone, std::move(why)); }
  static Outcome notDone(const platform::Error& error) { return notDone(error.message()); }
  static Outcome usage(std::string why) { return Outcome(Status::Usage, std::move(why)); }

  Status status() const { return status_; }
  bool isDone() const { return status_ == Status::Done; }
  const std::string& why() const { return why_; }
  int exitCode() const { return status_ == Status::Done ? 0 : status_ == Status::Usage ? 2 : 1; }

 private:
  Outcome(Status status, std::string why) : status_(status), why_(std::move(why)) {}
  Status status_;
  std::string why_;
};

}  // namespace zephlo::host
