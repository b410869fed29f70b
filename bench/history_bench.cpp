// The network history viewer's two file operations, once each, on a history log of any size.
// Not a Google Benchmark program: bench/history_compare.py runs it as one process per
// measurement, builds the file and compares it with Python's plistlib doing the same job.
//
//   history_bench ROOT load    the viewer's table data: readDictionaryValue of the "History" key,
//                              moved into the table (HistoryController::refreshList)
//   history_bench ROOT delete  a load, then the viewer's delete of row N/2: the erase of its own
//                              row, then deleteHistoryLine (under the lock: read, locate the line
//                              in the fresh array, erase, durable atomic XML write), as
//                              HistoryController's commit-editing does
//   history_bench ROOT steps   a breakdown of delete's work with no lock and no write to the log:
//                              each step timed on its own (read, parse, copy of the shown list,
//                              locate, erase, serialize, write of the bytes to a scratch file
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

#include "HistoryLog.h"
#include "PreferencePaths.h"
#include "foundation/AtomicFile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyListCodec.h"
#include "foundation/PropertyListFile.h"
#include "foundation/Value.h"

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

// refreshList: the table data is the file's array, moved out of the one value read; nullopt
// when there is none.
std::optional<platform::Array> loadTableData() {
  auto lines = platform::readDictionaryValue(zephlo::kHistoryLogPath, zephlo::kHistoryKey);
  return lines && lines->isArray() ? std::optional<platform::Array>(std::move(lines->asArray()))
                                   : std::nullopt;
}

int load() {
  const auto start = Clock::now();
  const auto table = loadTableData();
  const double seconds = secondsSince(start);
  std::printf("load lines=%zu seconds=%.6f\n", table ? table->size() : std::size_t{0}, seconds);
  return table ? 0 : 1;
}

int deleteMiddleLine() {
  auto loadStart = Clock::now();
  auto table = loadTableData();
  const double loadSeconds = secondsSince(loadStart);
  if (!table || table->empty()) {
    std::fprintf(stderr, "history_bench: no history lines to delete\n");
    return 1;
  }
  const std::size_t index = table->size() / 2;

  const auto start = Clock::now();
  // As the viewer does: take the row out of the table, keeping its line, then the file.
  const platform::Value deleted = std::move((*table)[index]);
  table->erase(table->begin() + static_cast<std::ptrdiff_t>(index));
  const bool erased =
      zephlo::deleteHistoryLine(*table, deleted, index) == zephlo::HistoryDelete::Deleted;
  const std::size_t after = table->size();
  const double seconds = secondsSince(start);
  std::printf("delete lines=%zu seconds=%.6f load_seconds=%.6f\n", after, seconds, loadSeconds);
  return erased ? 0 : 1;
}

// delete's work, one step at a time, through the same platform functions updateDictionary uses.
int steps() {
  const auto path = platform::devicePath(zephlo::kHistoryLogPath);
  double total = 0;
  auto step = [&](const char* name, Clock::time_point start) {
    const double s = secondsSince(start);
    total += s;
    std::printf("  %-10s %.6f s   rss %7.1f MB   peak %7.1f MB\n", name, s, statusMb("VmRSS:"),
                statusMb("VmHWM:"));
  };

  auto t = Clock::now();
  auto bytes = platform::readWholeFile(path);
  step("read", t);
  if (!bytes) return 1;

  t = Clock::now();
  auto value = platform::parsePropertyListInPlace(*bytes);  // as updateDictionary reads
  step("parse", t);
  if (!value || !value->isDictionary()) return 1;

  auto& dict = value->asDictionary();
  auto it = dict.find(zephlo::kHistoryKey);
  if (it == dict.end() || !it->second.isArray()) return 1;
  auto& fresh = it->second.asArray();

  t = Clock::now();
  const platform::Array shown = fresh;
  step("copy", t);

  t = Clock::now();
  auto at = zephlo::locateDeletedLine(shown, shown.size() / 2, fresh);
  step("locate", t);
  if (!at) return 1;

  t = Clock::now();
  fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(*at));
  step("erase", t);

  t = Clock::now();
  const std::string xml = platform::serializeXml(*value);
  step("serialize", t);

  const auto scratch = path.parent_path() / "history_bench-steps.plist";
  t = Clock::now();
  const auto outcome = platform::writeFileAtomically(scratch, xml);
  step("write", t);
  std::error_code ec;
  std::filesystem::remove(scratch, ec);

  std::printf("steps lines=%zu seconds=%.6f file_bytes=%zu xml_bytes=%zu\n", fresh.size(), total,
              bytes->size(), xml.size());
  return outcome.ok ? 0 : 1;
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
