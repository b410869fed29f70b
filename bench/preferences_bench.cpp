// The pane read rule and the pane write rule on a realistic preference domain file, each against
// its floor.
//
// - Read: paneRead of one key from the 37-key file, in XML and in binary form, against the bare
//   open + read + close of the same file. The rule reads and parses the whole file on
//   every call (nothing is cached), so the gap to the floor is the parse and the dictionary.
//   The peer: libplist called directly for the same read, parse and one lookup.
// - Root pane fill: the paneRead calls that one rebuild of the root pane's rows makes, against
//   one floor (x_floor is the fill in floors) and, in the closing block, that many floors. /27 is
//   one read per row of the pane; /9 is one per row that has a getter (its switches, the
//   banner-action choice and the scroll-size slider), which is what a rebuild actually calls.
// - Write: paneWrite of one key (locked read-modify-write, durable atomic XML write, change
//   signal on a real socket notify centre) against the bare durable write of the same XML bytes
//   (durable_write.h). The peer: a read-modify-write under flock written directly with libplist
//   and that same bare write. All are dominated by the two fsyncs, so they run on wall-clock time.
// - Breakdowns (no floor): the parse alone and the XML serialization alone, in memory, to show
//   where the gap to each floor goes.
//
// Every subject runs in turns with its floor (runPaired), which gives its x_floor counter; the
// floors also run alone. On a shared machine the paired ratio is the one to trust: a floor
// measured a minute apart from its subject may have met a quieter disk.
//
// Everything runs under a scratch device root in /tmp, which must be a real disk for the write
// figures to mean anything (on tmpfs fsync costs nothing).
//
// `preferences_bench --write-fixtures=DIR` writes the fixture's two forms to DIR/domain.xml.plist
// and DIR/domain.bin.plist and exits, so that peers outside this program (bench/compare) read
// the very same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/BenchSupport.h"
#include "bench/durable_write.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/notify/SocketNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlPropertyList.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/PaneRules.h"
#include "tests/support/LibplistReference.h"

namespace {

using platform::Value;

// Twelve-character network names, one per text key (five whitelist, ten blacklist slots).
constexpr std::array<std::string_view, 15> kSsids{
    "HomeWiFi-5G1", "Office_Guest", "CafeNet-2.4G", "Library-Free", "Studio-Mesh1",
    "Airport_Free", "Hotel-Lobby1", "Train_WiFi01", "MallGuest-01", "Stadium-Open",
    "PublicNet-05", "Coffee-Spot2", "Gym-Members1", "Clinic-Guest", "Unknown-AP99"};

// Every key of the table with a value a user might have left there: the defaults, flipped for
// a few switches, the second banner action, a moved slider and an SSID in every text field.
platform::Dictionary fullPreferenceDomain() {
  platform::Dictionary dict;
  std::size_t ssid = 0;
  for (const zephlo::PreferenceKey& key : zephlo::kPreferenceKeys) {
    Value value;
    switch (key.type) {
      case zephlo::KeyType::Boolean: {
        const bool flipped =
            key.name == "ssidCopy" || key.name == "disableCell" || key.name == "macAddress";
        value = Value((key.defaultNumber != 0) != flipped);
        break;
      }
      case zephlo::KeyType::Integer:
        value = Value(std::int64_t{1});
        break;
      case zephlo::KeyType::Real:
        value = Value(400.0);
        break;
      case zephlo::KeyType::Text:
        value = Value(kSsids.at(ssid++ % kSsids.size()));
        break;
    }
    dict.insert_or_assign(std::string(key.name), std::move(value));
  }
  return dict;
}

// The rows of the root pane that have a getter, in row order.
constexpr std::array<std::string_view, 9> kRootPaneValueKeys{
    zephlo::keys::enabled.name,      zephlo::keys::sound.name,     zephlo::keys::ssidCopy.name,
    zephlo::keys::wifiLog.name,      zephlo::keys::useNoWifi.name, zephlo::keys::ccBanner.name,
    zephlo::keys::bannerAction.name, zephlo::keys::oneTapNC.name,  zephlo::keys::scrollSize.name};

// The scratch root, the fixture's two forms and the host path of the domain file; set up once
// in main() before any benchmark runs.
struct Environment {
  zephlo::bench::ScratchRoot root;
  std::filesystem::path domainFile;
  std::string xml;
  std::string binary;
};
Environment* env = nullptr;

enum class Form { Xml, Binary };

const std::string& bytesOf(Form form) { return form == Form::Xml ? env->xml : env->binary; }

// Puts the fixture in place (each benchmark starts from it: the write benchmarks change it).
bool installFixture(benchmark::State& state, Form form) {
  if (!platform::writeFileAtomically(env->domainFile, bytesOf(form))) {
    state.SkipWithError("could not write the fixture");
    return false;
  }
  state.counters["file_bytes"] = static_cast<double>(bytesOf(form).size());
  return true;
}

// --- one of each job ---------------------------------------------------------------------------

// The floor: open, read and close, and nothing else. The buffer is sized beforehand (the
// fixture's size and one spare byte, so that the one read sees the end), so the floor asks
// for no size: no fstat.
bool readFloorOnce(Form form) {
  static std::string buffer;
  const std::size_t expected = bytesOf(form).size();
  buffer.resize(expected + 1);
  const int fd = ::open(env->domainFile.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  benchmark::DoNotOptimize(buffer.data());
  return n == static_cast<ssize_t>(expected);
}

bool paneReadOnce() {
  const Value rowDefault;  // a text row's: nothing
  Value v = zephlo::paneRead(zephlo::keys::whiteList3.name, rowDefault);
  benchmark::DoNotOptimize(v);
  return true;
}

// The peer: the floor's read, then libplist's own parse and one lookup, as a C program would do it.
bool libplistReadOnce(Form form) {
  static std::string buffer;
  buffer.resize(bytesOf(form).size() + 1);
  const char* key = zephlo::keys::whiteList3.name.data();  // a literal: NUL-terminated
  const int fd = ::open(env->domainFile.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  plist_t root = nullptr;
  if (n > 0) plist_from_memory(buffer.data(), static_cast<uint32_t>(n), &root);
  char* text = nullptr;
  if (plist_t item = root ? plist_dict_get_item(root, key) : nullptr) {
    plist_get_string_val(item, &text);
  }
  benchmark::DoNotOptimize(text);
  const bool found = text != nullptr;
  std::free(text);
  plist_free(root);
  return found;
}

// One rebuild of the root pane's rows: `calls` paneRead calls over its value rows.
bool rootPaneFillOnce(std::size_t calls) {
  const Value rowDefault(true);
  for (std::size_t i = 0; i < calls; ++i) {
    Value v = zephlo::paneRead(kRootPaneValueKeys[i % kRootPaneValueKeys.size()], rowDefault);
    benchmark::DoNotOptimize(v);
  }
  return true;
}

// The floor: the bare durable replacement of the same bytes, without lock, read or parse.
bool durableWriteOnce() {
  return bench_durable_write(env->domainFile.c_str(), env->xml.data(), env->xml.size()) == 0;
}

bool paneWriteOnce(bool& enabled) {
  zephlo::paneWrite(zephlo::keys::enabled.name, Value(enabled));
  enabled = !enabled;
  return true;
}

// The peer: a read-modify-write of one key as a C program would write it with libplist: flock
// on a side file, read, parse, set, serialize, the bare durable write, unlock.
bool lockedRmwOnce(bool& enabled) {
  static std::string buffer;
  const std::string target = env->domainFile.string();
  const std::string lockPath = (env->domainFile.parent_path() / ".bench-peer.lock").string();
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ::flock(lockFd, LOCK_EX);
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  buffer.resize(static_cast<std::size_t>(st.st_size));
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  plist_t root = nullptr;
  if (n > 0) plist_from_memory(buffer.data(), static_cast<uint32_t>(n), &root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    root = plist_new_dict();
  }
  plist_dict_set_item(root, zephlo::keys::enabled.name.data(), plist_new_bool(enabled ? 1 : 0));
  enabled = !enabled;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  const int written = bench_durable_write(target.c_str(), xml, length);
  plist_to_xml_free(xml);
  plist_free(root);
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return written == 0;
}

using zephlo::bench::runPaired;
using zephlo::bench::timed;

// --- reads -----------------------------------------------------------------------------------

// Each subject runs in turns with the floor of its own file (runPaired), so its x_floor counter
// is a ratio taken over the same moments; the floors also run alone.

void BM_ReadFloor(benchmark::State& state, Form form) {
  if (!installFixture(state, form)) return;
  for (auto _ : state) {
    if (!readFloorOnce(form)) {
      state.SkipWithError("short read");
      break;
    }
  }
}

void BM_PaneRead(benchmark::State& state, Form form) {
  if (!installFixture(state, form)) return;
  runPaired(
      state, [&] { return timed([&] { return readFloorOnce(form); }); },
      [] { return timed(paneReadOnce); }, "short read");
}

void BM_LibplistRead(benchmark::State& state, Form form) {
  if (!installFixture(state, form)) return;
  runPaired(
      state, [&] { return timed([&] { return readFloorOnce(form); }); },
      [&] { return timed([&] { return libplistReadOnce(form); }); },
      "libplist did not find the key");
}

// Against one floor: x_floor is the fill in floors.
void BM_RootPaneFill(benchmark::State& state) {
  if (!installFixture(state, Form::Xml)) return;
  const auto calls = static_cast<std::size_t>(state.range(0));
  runPaired(
      state, [] { return timed([] { return readFloorOnce(Form::Xml); }); },
      [&] { return timed([&] { return rootPaneFillOnce(calls); }); }, "short read");
}

// Not a floor but a breakdown: the parse alone, from bytes already in memory, which is what a
// read adds to its floor (plus the copy of the value it returns).
void BM_ParseOnly(benchmark::State& state, Form form) {
  const std::string& bytes = bytesOf(form);
  for (auto _ : state) {
    auto v = platform::parsePropertyList(bytes);
    benchmark::DoNotOptimize(v);
  }
}

// The same for the one entry a pane read builds, as paneRead parses it (in a copy of the bytes,
// which the copy's cost is part of: a read owns its buffer).
void BM_ParseEntryOnly(benchmark::State& state, Form form) {
  const std::string& bytes = bytesOf(form);
  for (auto _ : state) {
    std::string copy(bytes);
    auto v = platform::parsePropertyListEntryInPlace(copy, zephlo::keys::whiteList3.name);
    benchmark::DoNotOptimize(v);
  }
}

// The same entry by the general XML reader alone (pugixml's tree), which reads every file the
// scanner of the written form hands on: what a pane read would parse without that scanner.
void BM_ParseEntryByTree(benchmark::State& state) {
  for (auto _ : state) {
    auto v = platform::detail::parseXmlPropertyListByTree(env->xml, zephlo::keys::whiteList3.name);
    benchmark::DoNotOptimize(v);
  }
}

BENCHMARK_CAPTURE(BM_ReadFloor, Xml, Form::Xml);
BENCHMARK_CAPTURE(BM_ReadFloor, Binary, Form::Binary);
BENCHMARK_CAPTURE(BM_PaneRead, Xml, Form::Xml)->UseManualTime();
BENCHMARK_CAPTURE(BM_PaneRead, Binary, Form::Binary)->UseManualTime();
BENCHMARK_CAPTURE(BM_LibplistRead, Xml, Form::Xml)->UseManualTime();
BENCHMARK_CAPTURE(BM_LibplistRead, Binary, Form::Binary)->UseManualTime();
BENCHMARK_CAPTURE(BM_ParseOnly, Xml, Form::Xml);
BENCHMARK_CAPTURE(BM_ParseOnly, Binary, Form::Binary);
BENCHMARK_CAPTURE(BM_ParseEntryOnly, Xml, Form::Xml);
BENCHMARK_CAPTURE(BM_ParseEntryOnly, Binary, Form::Binary);
BENCHMARK(BM_ParseEntryByTree);
BENCHMARK(BM_RootPaneFill)->Arg(27)->Arg(9)->UseManualTime();

// --- writes ----------------------------------------------------------------------------------

// Each write takes about a millisecond of wall-clock time, almost all of it waiting for the
// disk, hence wall-clock time and a longer minimum.
constexpr double kWriteMinSeconds = 2.0;

void BM_DurableWriteFloor(benchmark::State& state) {
  if (!installFixture(state, Form::Xml)) return;
  for (auto _ : state) {
    if (!durableWriteOnce()) {
      state.SkipWithError("write failed");
      break;
    }
  }
}

void BM_PaneWrite(benchmark::State& state) {
  if (!installFixture(state, Form::Xml)) return;
  bool enabled = false;
  runPaired(
      state, [] { return timed(durableWriteOnce); },
      [&] { return timed([&] { return paneWriteOnce(enabled); }); }, "write failed");
}

// Breakdown: the platform's atomic write alone (writeFileAtomically: the directory resolved in
// the root, the old mode kept, the new file's figures taken), no lock, read or parse.
void BM_AtomicWriteOnly(benchmark::State& state) {
  if (!installFixture(state, Form::Xml)) return;
  runPaired(
      state, [] { return timed(durableWriteOnce); },
      [] {
        return timed(
            [] { return platform::writeFileAtomically(env->domainFile, env->xml).hasValue(); });
      },
      "write failed");
}

void BM_LockedRmwPeer(benchmark::State& state) {
  if (!installFixture(state, Form::Xml)) return;
  bool enabled = false;
  runPaired(
      state, [] { return timed(durableWriteOnce); },
      [&] { return timed([&] { return lockedRmwOnce(enabled); }); }, "write failed");
}

// Breakdown again: the XML that each write produces, made from the dictionary in memory.
void BM_SerializeOnly(benchmark::State& state) {
  const Value domain(fullPreferenceDomain());
  for (auto _ : state) {
    std::string xml = platform::serializeXml(domain);
    benchmark::DoNotOptimize(xml);
  }
}

BENCHMARK(BM_DurableWriteFloor)
    ->UseRealTime()
    ->MinTime(kWriteMinSeconds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaneWrite)->UseManualTime()->MinTime(kWriteMinSeconds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtomicWriteOnly)
    ->UseManualTime()
    ->MinTime(kWriteMinSeconds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockedRmwPeer)
    ->UseManualTime()
    ->MinTime(kWriteMinSeconds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerializeOnly);

// --write-fixtures=DIR: the fixture's two forms as files, for the peers outside this program.
int writeFixtures(const std::filesystem::path& dir, const Environment& environment) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& [name, bytes] : {std::pair{"domain.xml.plist", &environment.xml},
                                    std::pair{"domain.bin.plist", &environment.binary}}) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << *bytes;
    if (!out.flush()) {
      std::fprintf(stderr, "preferences_bench: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}

// Takes --write-fixtures=DIR out of argv (Google Benchmark rejects flags it does not know).
std::optional<std::filesystem::path> takeFixtureFlag(int& argc, char** argv) {
  constexpr std::string_view flag = "--write-fixtures=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, flag.size()) != flag) continue;
    std::filesystem::path dir(arg.substr(flag.size()));
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return dir;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const auto fixtureDir = takeFixtureFlag(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  Environment environment;
  env = &environment;
  platform::setDeviceRoot(environment.root.path());
  environment.domainFile = platform::devicePath(zephlo::kPreferenceDomainPath);
  environment.xml = platform::serializeXml(Value(fullPreferenceDomain()));
  environment.binary = platform::binaryPlist(Value(fullPreferenceDomain()));
  if (environment.binary.empty()) {
    std::fprintf(stderr, "could not make the binary form of the fixture\n");
    return 1;
  }
  if (fixtureDir) return writeFixtures(*fixtureDir, environment);
  // paneWrite posts the change signal; make that a real post (nobody observes it here, so it
  // costs the lookup of the name's registration directory).
  auto previous = platform::setDarwinNotifyCenter(
      std::make_unique<platform::SocketNotifyCenter>(environment.root.path()));

  zephlo::bench::FloorRatioReporter reporter({
      {"BM_PaneRead/Xml", "BM_ReadFloor/Xml"},
      {"BM_PaneRead/Binary", "BM_ReadFloor/Binary"},
      {"BM_LibplistRead/Xml", "BM_ReadFloor/Xml"},
      {"BM_LibplistRead/Binary", "BM_ReadFloor/Binary"},
      {"BM_RootPaneFill/27", "BM_ReadFloor/Xml", 27},
      {"BM_RootPaneFill/9", "BM_ReadFloor/Xml", 9},
      {"BM_PaneWrite", "BM_DurableWriteFloor"},
      {"BM_AtomicWriteOnly", "BM_DurableWriteFloor"},
      {"BM_LockedRmwPeer", "BM_DurableWriteFloor"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);

  platform::setDarwinNotifyCenter(std::move(previous));  // close its sockets before the root goes
  benchmark::Shutdown();
  return 0;
}
