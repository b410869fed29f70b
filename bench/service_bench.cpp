// The service stand-in on long device-state lists, at sizes an older root may still hold (the
// lists are bounded when an event adds to them, but a file written before that reads as it is).
//
// - BM_ServiceLockStep/N: the inner step, handleServiceEvent of the lock screen on a state of N
//   connected Bluetooth devices (each one paired), the state kept in memory: the two files read,
//   the snapshot, the decision (every device's trust-list key), the state stored back and found
//   unchanged. Against the least the decision needs: each device's key made and looked up.
// - BM_ServiceLock/N: the whole command, `zephlo --root R service lock` with N connected devices in
//   <root>/device.plist, against `zephlo --root R prefs show` on the same root as the floor:
//   process start, the install check, the device's state read and applied, the three files read.
//   The ratio is what the service's step adds.
//
// N is 20,000, 40,000 and 80,000: both ratios stay flat as N grows when every list is scanned
// once per event.
//
// Measured on the project VM (15 cores, load average about 7 from other work), the default
// RelWithDebInfo build, --benchmark_min_time=0.5: the whole command 33 / 62 / 127 ms against
// 17 / 32 / 64 ms (x 1.9 at each size); the inner step 7.8 / 16 / 34 ms (x 1.3 to 1.4). Before
// each connected device was looked up among the paired ones by a scan of them all, the inner
// step took 2.1 s at 20,000 and 8.5 s at 40,000, and `service lock` 37 s at 80,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/base/DeviceRoot.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "servicestandin/ServiceDeviceState.h"
#include "servicestandin/ServiceStandIn.h"

namespace {

namespace ss = zephlo::servicestandin;
using platform::Array;
using platform::Dictionary;
using platform::Value;

std::string deviceName(long i) { return "Speaker " + std::to_string(i); }

// The device's state with N connected devices, each paired, and the service's other keys.
Dictionary stateWith(long devices) {
  Dictionary state = ss::serviceStateDefaults();
  Array connected;
  Array paired;
  for (long i = 0; i < devices; ++i) {
    connected.push_back(Value(deviceName(i)));
    paired.push_back(Value(Dictionary{{"name", Value(deviceName(i))}}));
  }
  state.insert_or_assign(ss::kStateConnectedBluetooth, Value(std::move(connected)));
  state.insert_or_assign("PairedBluetoothDevices", Value(std::move(paired)));
  return state;
}

// One device root per size: the state file, and a trust list naming a few devices, none trusted,
// so that the lock looks at every one.
const std::filesystem::path& rootWith(long devices) {
  static std::map<long, std::unique_ptr<zephlo::bench::ScratchRoot>> roots;
  auto& root = roots[devices];
  if (!root) {
    root = std::make_unique<zephlo::bench::ScratchRoot>();
    platform::setDeviceRoot(root->path());
    Dictionary trust;
    for (long i = 0; i < devices; i += devices / 8)
      trust[ss::trustKey(deviceName(i))] = Value(false);
    // A root that can't be filled measures nothing: stop at once.
    if (!platform::writePropertyList(zephlo::kBluetoothTrustListPath, Value(std::move(trust))) ||
        !platform::writePropertyListFile(root->path() / "device.plist",
                                         Value(stateWith(devices)))) {
      std::abort();
    }
  }
  return root->path();
}

void BM_ServiceLockStep(benchmark::State& state) {
  const long devices = state.range(0);
  const auto& root = rootWith(devices);
  platform::setDeviceRoot(root);
  Dictionary device = stateWith(devices);
  const Dictionary trust = platform::readDictionary(zephlo::kBluetoothTrustListPath);
  zephlo::bench::runPaired(
      state,
      [&] {
        return zephlo::bench::timed([&] {
          int trusted = 0;
          for (const auto& name : platform::find(device, ss::kStateConnectedBluetooth)->asArray()) {
            const Value* v = platform::find(trust, ss::trustKey(name.asString()));
            trusted += v && v->boolValue().value_or(false) ? 1 : 0;
          }
          benchmark::DoNotOptimize(trusted);
          return true;
        });
      },
      [&] {
        return zephlo::bench::timed([&] {
          bool written = false;
          const auto step = ss::handleServiceEvent(
              ss::event::Lock{}, [&](const auto& change) -> platform::Expected<void> {
                written = change(device);
                return {};
              });
          const auto* passcode = step.actions.size() == 1
                                     ? std::get_if<ss::action::Passcode>(&step.actions[0])
                                     : nullptr;
          return passcode && !passcode->skipped && !written;
        });
      },
      "the lock's step failed, skipped the passcode or changed the state");
}
BENCHMARK(BM_ServiceLockStep)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Seconds that `zephlo --root ROOT ARGS... > /dev/null` takes; negative on failure.
double zephlo(const std::filesystem::path& root, std::vector<std::string> args) {
  args.insert(args.begin(), {ZEPHLO_BINARY, "--root", root.string()});
  return zephlo::bench::timedProcess(std::move(args));
}

void BM_ServiceLock(benchmark::State& state) {
  const auto& root = rootWith(state.range(0));
  if (zephlo(root, {"prefs", "show"}) < 0) {  // installs the deliverables into the root, untimed
    state.SkipWithError("zephlo prefs show failed");
    return;
  }
  zephlo::bench::runPaired(
      state,
      [&] {
        return zephlo(root, {"prefs", "show"});
      },
      [&] {
        return zephlo(root, {"service", "lock"});
      },
      "zephlo service lock failed");
}
BENCHMARK(BM_ServiceLock)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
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
