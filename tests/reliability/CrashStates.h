// What a power cut may leave of a replace (write a temporary, fsync it, rename it over the file,
// fsync the directory), worked out from the calls a writer made as the fault injector logs them.
//
// The rules, those of a journalling file system that promises no more than POSIX and its own
// documentation: bytes written to a file are durable only once that file has been fsync'd, and
// until then any of them may be missing (the file shorter, or as long but with zeros where they
// were); the operations on a directory (a create, a rename, a removal) persist in the order they
// were made, and all of them are durable once the directory has been fsync'd, while any prefix of
// those made since may have persisted before that. A cut may come after any call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/reliability/FaultRun.h"

namespace zephlo::test {

struct CrashStateCheck {
  std::size_t cutPoints = 0;     // the calls after which a cut was considered
  std::size_t states = 0;        // the distinct states of the directory and its files
  std::vector<std::string> bad;  // each state that reads as neither the old nor the new file
};

// `calls`: the writer's whole log. `directory`: the host path of the file's directory; `name`: the
// file. `before`: its bytes before (empty and `existed` false when there was none); `after`: the
// bytes the writer wrote.
CrashStateCheck crashStatesOf(const std::vector<LoggedCall>& calls, const std::string& directory,
                              const std::string& name, bool existed, const std::string& before,
                              const std::string& after);

}  // namespace zephlo::test
