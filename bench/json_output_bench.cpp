// `--json` output against the text output of the same data, at sizes a trust list can reach.
//
// - BM_TrustListJson/N: the inner step, a trust list of N entries made JSON (toJson of the
//   dictionary, then jsonLine), against the text lines `prefs show` makes of the same entries
//   (printable key, describe of the value). Both are linear: x_floor stays flat as N grows. It
//   was not when an ordered JSON object looked every key up before inserting it.
// - BM_PrefsShowJson/N: the whole command, `zephlo --root R --json prefs show` with N entries in
//   the trust list, against `zephlo --root R prefs show` as the floor: process start, the bundle
//   install check, the read of the three files and the output, standard output to /dev/null.
//
// N is 25,000, 50,000 and 100,000 (the largest 4.8 MB of JSON). The entries are what the
// Bluetooth pane writes: a SHA-1 key and a boolean.
//
// Measured 2026-12-19 on the project VM (15 cores, load average about 10 from other work), the
// default RelWithDebInfo build, --benchmark_min_time=0.5. The whole command, --json against
// text: 74 / 119 / 219 ms against 72 / 137 / 267 ms; the inner step 14 / 31 / 61 ms (1.6 to 1.9
// times the text lines). Before the objects were built by appending, the same command took
// 1.25 s at 25,000 and 17.8 s at 100,000 entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/Output.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/plist/PropertyListCodec.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/SHA1.h"

namespace {

using platform::Value;

platform::Dictionary trustList(long entries) {
  platform::Dictionary d;
  for (long i = 0; i < entries; ++i) {
    d.emplace(*zephlo::SHA1("Speaker " + std::to_string(i)), Value(i % 2 == 0));
  }
  return d;
}

const platform::Dictionary& trustListOf(long entries) {
  static std::map<long, platform::Dictionary> made;
  auto it = made.find(entries);
  if (it == made.end()) it = made.emplace(entries, trustList(entries)).first;
  return it->second;
}

void BM_TrustListJson(benchmark::State& state) {
  const auto& list = trustListOf(state.range(0));
  size_t bytes = 0;
  zephlo::bench::runPaired(
      state,
      [&] {
        return zephlo::bench::timed([&] {
          size_t n = 0;
          for (const auto& [k, v] : list) {
            n += ("  " + zephlo::host::printable(k) + "  " + platform::describe(v)).size() + 1;
          }
          benchmark::DoNotOptimize(n);
          return true;
        });
      },
      [&] {
        return zephlo::bench::timed([&] {
          const std::string line = zephlo::host::jsonLine(zephlo::host::toJson(list));
          bytes = line.size();
          benchmark::DoNotOptimize(line.data());
          return true;
        });
      },
      "failed");
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TrustListJson)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One device root per size, the trust list written once.
const std::filesystem::path& rootWith(long entries) {
  static std::map<long, std::unique_ptr<zephlo::bench::ScratchRoot>> roots;
  auto& root = roots[entries];
  if (!root) {
    root = std::make_unique<zephlo::bench::ScratchRoot>();
    platform::setDeviceRoot(root->path());
    const auto file = platform::devicePath(zephlo::kBluetoothTrustListPath);
    std::filesystem::create_directories(file.parent_path());
    // A root that can't be filled measures nothing: stop at once.
    if (!platform::writeFileAtomically(file, platform::serializeXml(Value(trustListOf(entries)))))
      std::abort();
  }
  return root->path();
}

// Seconds that `zephlo --root ROOT [--json] prefs show > /dev/null` takes; negative on failure.
double prefsShow(const std::filesystem::path& root, bool json) {
  std::vector<std::string> args = {ZEPHLO_BINARY, "--root", root.string()};
  if (json) args.push_back("--json");
  args.insert(args.end(), {"prefs", "show"});
  return zephlo::bench::timedProcess(std::move(args));
}

void BM_PrefsShowJson(benchmark::State& state) {
  const auto& root = rootWith(state.range(0));
  if (prefsShow(root, false) < 0) {  // installs the deliverables into the root, untimed
    state.SkipWithError("zephlo prefs show failed");
    return;
  }
  zephlo::bench::runPaired(
      state, [&] { return prefsShow(root, false); }, [&] { return prefsShow(root, true); },
      "zephlo prefs show failed");
}
BENCHMARK(BM_PrefsShowJson)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zephlo::bench::FloorRatioReporter reporter({});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
