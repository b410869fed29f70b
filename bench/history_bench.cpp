// The network history viewer's two file operations, once each, on a history log of any size.
// Not a Google Benchmark program: bench/history_compare.py runs it as one process per
// measurement, builds the file and compares it with Python's plistlib doing the same job.
//
//   history_bench ROOT load    the viewer's table data: historyLines(), the "History" array as
//                              views into the file (HistoryController::refreshList)
//   history_bench ROOT delete  a load, then the viewer's delete of row N/2: the row taken out of
//                              its table, then deleteHistoryLine (under the lock: read, find the
//                              line, durable atomic write of the bytes less its line), as
//                              HistoryController's commit-editing does
//   history_bench ROOT steps   a breakdown of delete's work with no lock and no write to the log:
//                              each step timed on its own (read, the views of a fresh read,
//                              locate, the bytes less the line, write of them to a scratch file
//                              beside the log), with the resident and peak memory after it
//
// Each mode prints one line, "<mode> lines=<N> seconds=<wall time of the operation>"; delete
// also gives the preceding load's time (load_seconds=), which is not part of seconds=. The
// clock runs inside the process around the operation only, so process start and exit (and the
// freeing of the values at exit) are outside it. No signal is posted: a delete posts none, and
// no effect sink is installed.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/Value.h"
#include "platform/plist/StringArrayViews.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/HistoryLog.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A "VmRSS:" or "VmHWM:" figure of /proc/self/status in MB (10^6 bytes); 0 when unreadable.
double statusMb(std::string_view field) {
  const auto status = platform::readWholeFile("/proc/self/status");
  if (!status) return 0;
  const auto at = status->find(field);
  if (at == std::string::npos) return 0;
  return std::strtod(status->c_str() + at + field.size(), nullptr) * 1024 / 1e6;
}

int load() {
  const auto start = Clock::now();
  const auto table = zephlo::historyLines();
  const double seconds = secondsSince(start);
  std::printf("load lines=%zu seconds=%.6f\n", table ? table->size() : std::size_t{0}, seconds);
  return table ? 0 : 1;
}

int deleteMiddleLine() {
  auto loadStart = Clock::now();
  auto table = zephlo::historyLines();
  const double loadSeconds = secondsSince(loadStart);
  if (!table || table->empty()) {
    std::fprintf(stderr, "history_bench: no history lines to delete\n");
    return 1;
  }
  const std::size_t index = table->size() / 2;

  const auto start = Clock::now();
  // As the viewer does: take the row out of the table, keeping its line, then the file.
  const platform::StringArrayViews deleted = table->take(index);
  const bool erased =
      zephlo::deleteHistoryLine(*table, deleted, index) == zephlo::HistoryDelete::Deleted;
  const std::size_t after = table->size();
  const double seconds = secondsSince(start);
  std::printf("delete lines=%zu seconds=%.6f load_seconds=%.6f\n", after, seconds, loadSeconds);
  return erased ? 0 : 1;
}

// delete's work, one step at a time, when the file changed since the viewer read it (the path
// that reads it afresh and finds the line again).
int steps() {
  const auto path = platform::devicePath(zephlo::kHistoryLogPath);
  double total = 0;
  auto step = [&](const char* name, Clock::time_point start) {
    const double s = secondsSince(start);
    total += s;
    std::printf("  %-10s %.6f s   rss %7.1f MB   peak %7.1f MB\n", name, s, statusMb("VmRSS:"),
                statusMb("VmHWM:"));
  };

  auto shown = zephlo::historyLines();
  if (!shown || shown->empty()) return 1;
  const std::size_t index = shown->size() / 2;
  const auto deleted = shown->take(index);

  auto t = Clock::now();
  auto bytes = platform::readWholeFile(path);
  step("read", t);
  if (!bytes) return 1;
  const std::size_t fileBytes = bytes->size();

  t = Clock::now();
  auto fresh = platform::StringArrayViews::fromBytes(std::move(*bytes), zephlo::kHistoryKey);
  step("views", t);
  if (!fresh) return 1;

  t = Clock::now();
  auto at = zephlo::locateDeletedLine(*shown, deleted, index, *fresh);
  step("locate", t);
  if (!at) return 1;

  t = Clock::now();
  auto out = fresh->withoutLine(*at, fresh->releaseBytes());
  step("without", t);
  if (!out) return 1;

  const auto scratch = path.parent_path() / "history_bench-steps.plist";
  t = Clock::now();
  const auto outcome = platform::writeFileAtomically(scratch, *out);
  step("write", t);
  std::error_code ec;
  std::filesystem::remove(scratch, ec);

  std::printf("steps lines=%zu seconds=%.6f file_bytes=%zu out_bytes=%zu\n", shown->size(), total,
              fileBytes, out->size());
  return outcome ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROOT load|delete|steps\n", argv[0]);
    return 2;
  }
  platform::setDeviceRoot(argv[1]);
  const std::string_view mode = argv[2];
  if (mode == "load") return load();
  if (mode == "delete") return deleteMiddleLine();
  if (mode == "steps") return steps();
  std::fprintf(stderr, "history_bench: unknown operation '%s'\n", argv[2]);
  return 2;
}
