// Sixteen processes, each running 200 different zephlo commands on one device root (pane
// writes of keys of their own, tile taps and switch changes, Bluetooth devices paired and
// trusted, history lines deleted) while a stand-in for the service appends history lines and a
// reader reads every shared file without pause. Afterwards nothing is lost: each key holds the
// last value its process wrote, every device and trust entry is there, the history log holds
// every line but exactly those the deletes report, no reader saw a broken or older file, and no
// temporary file is left. Every process waits for the others through the lock; nothing here
// waits for a clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/plist/PropertyListFile.h"
#include "prefrules/SHA1.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;
using platform::Value;

constexpr int kProcesses = 16;
constexpr int kCommandsEach = 200;
constexpr int kSeedLines = 1000;
constexpr const char* kPrefs = "var/mobile/Library/Preferences";

// The domain keys a process owns, with the pane that edits each and how a value is given.
struct OwnedKey {
  const char* pane;
  const char* key;
  enum Kind { Switch, Text, Real, Choice } kind;
};
// Every key but `enabled`, which the taps and switch changes share.
const OwnedKey kKeys[] = {
    {"root", "sound", OwnedKey::Switch},        {"root", "ssidCopy", OwnedKey::Switch},
    {"root", "wifiLog", OwnedKey::Switch},      {"root", "useNoWifi", OwnedKey::Switch},
    {"root", "ccBanner", OwnedKey::Switch},     {"root", "bannerAction", OwnedKey::Choice},
    {"root", "oneTapNC", OwnedKey::Switch},     {"root", "scrollSize", OwnedKey::Real},
    {"white", "useNoPass", OwnedKey::Switch},   {"white", "noBlacklist", OwnedKey::Switch},
    {"white", "disableCell", OwnedKey::Switch}, {"white", "notifyWhite", OwnedKey::Switch},
    {"white", "whiteList1", OwnedKey::Text},    {"white", "whiteList2", OwnedKey::Text},
    {"white", "whiteList3", OwnedKey::Text},    {"white", "whiteList4", OwnedKey::Text},
    {"white", "whiteList5", OwnedKey::Text},    {"black", "onlyWhiteList", OwnedKey::Switch},
    {"black", "alert", OwnedKey::Switch},       {"black", "blackList1", OwnedKey::Text},
    {"black", "blackList2", OwnedKey::Text},    {"black", "blackList3", OwnedKey::Text},
    {"black", "blackList4", OwnedKey::Text},    {"black", "blackList5", OwnedKey::Text},
    {"black", "blackList6", OwnedKey::Text},    {"black", "blackList7", OwnedKey::Text},
    {"black", "blackList8", OwnedKey::Text},    {"black", "blackList9", OwnedKey::Text},
    {"black", "blackList10", OwnedKey::Text},   {"wifi", "showNotify", OwnedKey::Switch},
    {"wifi", "reflesh", OwnedKey::Switch},      {"wifi", "knowNetworks", OwnedKey::Switch},
    {"wifi", "rssiLimit", OwnedKey::Switch},    {"wifi", "macAddress", OwnedKey::Switch},
    {"wifi", "security", OwnedKey::Switch},     {"wifi", "showRSSI", OwnedKey::Switch},
};

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Plan {
  std::vector<std::vector<std::string>> commands;
  std::map<std::string, Value> finalValues;  // key -> the last value its process writes
  std::vector<std::string> devices;          // paired and trusted
};

// Process p's commands: a fixed mix in a fixed, interleaved order.
Plan planFor(int p) {
  Plan plan;
  const OwnedKey& a = kKeys[(2 * p) % std::size(kKeys)];
  const OwnedKey& b = kKeys[(2 * p + 1) % std::size(kKeys)];
  int devices = 0;
  for (int i = 0; static_cast<int>(plan.commands.size()) < kCommandsEach; ++i) {
    switch (i % 10) {
      case 0:
      case 3:
      case 6: {  // a pane write of one of its keys
        const OwnedKey& k = i % 20 < 10 ? a : b;
        const std::string tag = "p" + std::to_string(p) + "-" + std::to_string(i);
        switch (k.kind) {
          case OwnedKey::Switch:
            plan.commands.push_back(
                {"settings", "set", k.pane, k.key, i % 4 == 0 ? "true" : "false"});
            break;
          case OwnedKey::Text:
            plan.commands.push_back({"settings", "edit", k.pane, k.key, tag});
            break;
          case OwnedKey::Real:
            // The slider's stops: 100 to 600 in steps of 100.
            plan.commands.push_back(
                {"settings", "set", k.pane, k.key, std::to_string(100 * (1 + i % 6))});
            break;
          case OwnedKey::Choice:
            plan.commands.push_back({"settings", "set", k.pane, k.key, std::to_string(i % 2)});
            break;
        }
        break;
      }
      case 1: {  // the tile and the switch
        static const std::vector<std::vector<std::string>> quick = {
            {"cc", "tap"},
            {"switch", "on"},
            {"switch", "off"},
            {"switch", "apply", "--any-state", "7"}};
        plan.commands.push_back(quick[static_cast<size_t>(i / 10) % quick.size()]);
        break;
      }
      case 2:
      case 5: {  // a device paired, then trusted
        const std::string name = "dev " + std::to_string(p) + "-" + std::to_string(devices++);
        plan.devices.push_back(name);
        plan.commands.push_back({"device", "bluetooth", "add", name});
        plan.commands.push_back({"settings", "set", "bluetooth", name, "true"});
        break;
      }
      default:  // a history line deleted
        plan.commands.push_back({"history", "delete", std::to_string((p * 7 + i) % 50)});
        break;
    }
  }
  plan.commands.resize(kCommandsEach);
  // What each key holds at the end is what the last of its writes gave it.
  for (const auto& c : plan.commands) {
    if (c[0] != "settings" || c[2] == "bluetooth" || (c[1] != "set" && c[1] != "edit")) continue;
    const std::string& key = c[3];
    const std::string& v = c[4];
    const OwnedKey* k = &a;
    if (key == b.key) k = &b;
    switch (k->kind) {
      case OwnedKey::Switch:
        plan.finalValues[key] = Value(v == "true");
        break;
      case OwnedKey::Text:
        plan.finalValues[key] = Value(v);
        break;
      case OwnedKey::Real:
        plan.finalValues[key] = Value(std::stod(v));
        break;
      case OwnedKey::Choice:
        plan.finalValues[key] = Value(std::stoi(v));
        break;
    }
  }
  // A device whose trust was cut off at the end is not checked.
  while (!plan.devices.empty()) {
    const auto& last = plan.devices.back();
    const bool trusted = std::any_of(plan.commands.begin(), plan.commands.end(), [&](auto& c) {
      return c.size() == 5 && c[2] == "bluetooth" && c[3] == last;
    });
    if (trusted) break;
    plan.devices.pop_back();
  }
  return plan;
}

class MixedCommandsTest : public ::testing::Test {
 protected:
  TempDir root_;
  TempDir work_{"zephlo-mixed"};
};

TEST_F(MixedCommandsTest, SixteenHostsAndTheServiceLoseNothing) {
  const auto prefs = root_.path() / kPrefs;
  ASSERT_EQ(runCommand(ZEPHLO_BINARY, {"--root", root_.path().string(), "prefs", "show"}).status,
            0);
  std::vector<std::string> seeds;
  platform::Array seedLines;
  for (int i = 0; i < kSeedLines; ++i) {
    seeds.push_back("seed-" + std::to_string(i));
    seedLines.push_back(Value(seeds.back()));
  }
  ASSERT_TRUE(platform::writePropertyListFile(prefs / "com.tavrin.zephlologx.plist",
                                              platform::Dictionary{{"History", seedLines}})
                  .hasValue());

  const std::string stop = (work_.path() / "stop").string();
  ChildProcess reader({"watch-files", root_.path().string(), stop});
  ASSERT_EQ(reader.readLine(60s), "ready");
  ChildProcess service({"append-history", root_.path().string(), "svc-", stop});

  std::vector<Plan> plans;
  std::vector<std::unique_ptr<ChildProcess>> workers;
  for (int p = 0; p < kProcesses; ++p) {
    plans.push_back(planFor(p));
    const auto dir = work_.path() / std::to_string(p);
    std::filesystem::create_directories(dir);
    std::ofstream list(dir / "commands");
    for (const auto& c : plans.back().commands) {
      for (const auto& arg : c) list << quoted(arg) << ' ';
      list << '\n';
    }
    list.close();
    workers.push_back(std::make_unique<ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", R"(
          zephlo=$1 root=$2 dir=$3
          while IFS= read -r line; do
            eval "set -- $line"
            "$zephlo" --root "$root" --json "$@" >>"$dir/out" 2>>"$dir/err"
            echo "exit $?" >>"$dir/out"
          done <"$dir/commands"
          echo done)",
                                 "sh", ZEPHLO_BINARY, root_.path().string(), dir.string()}));
  }
  for (auto& w : workers) {
    EXPECT_EQ(w->readLine(3600s), "done");
    EXPECT_EQ(w->wait(), 0);
  }
  std::ofstream(stop).put('\n');
  const auto appendedLine = service.readLine(600s);
  ASSERT_TRUE(appendedLine) << "the service stand-in went quiet";
  auto serviceFields = fieldsOf(*appendedLine);
  const long long appended = serviceFields["appended"];
  const auto readerLine = reader.readLine(600s);
  ASSERT_TRUE(readerLine) << "the reader went quiet";
  auto readerFields = fieldsOf(*readerLine);

  // What each process's commands said.
  std::set<std::string> deleted;
  long long deletesRefused = 0;
  long long failures = 0;
  for (int p = 0; p < kProcesses; ++p) {
    std::istringstream out(bytesOf(work_.path() / std::to_string(p) / "out"));
    std::string line;
    std::string lastResult;
    size_t command = 0;
    while (std::getline(out, line)) {
      if (line.rfind("exit ", 0) == 0) {
        const auto& c = plans[static_cast<size_t>(p)].commands[command++];
        const bool isDelete = c[0] == "history";
        if (isDelete) {
          auto j = nlohmann::json::parse(lastResult, nullptr, false);
          if (j.is_object() && j.contains("deleted") && j["deleted"].is_string()) {
            EXPECT_TRUE(deleted.insert(j["deleted"].get<std::string>()).second)
                << "a line deleted twice: " << j["deleted"];
            EXPECT_EQ(line, "exit 0");
          } else {
            ++deletesRefused;
            EXPECT_EQ(line, "exit 1") << lastResult;
          }
        } else if (line != "exit 0") {
          if (failures++ < 5)
            ADD_FAILURE() << "process " << p << ": " << c[0] << " " << c[1] << ": " << line;
        }
        continue;
      }
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_object() && !j.contains("effect")) lastResult = line;
    }
    EXPECT_EQ(command, plans[static_cast<size_t>(p)].commands.size()) << "process " << p;
  }

  // Every key holds the last value its process wrote.
  const auto domain = platform::readPropertyListFile(prefs / "com.tavrin.zephlox.plist");
  ASSERT_TRUE(domain && domain->isDictionary());
  size_t keysChecked = 0;
  for (const auto& plan : plans) {
    for (const auto& [key, value] : plan.finalValues) {
      const Value* stored = platform::find(domain->asDictionary(), key);
      EXPECT_TRUE(stored && *stored == value)
          << key << ": " << (stored ? platform::describe(*stored) : "missing") << ", wrote "
          << platform::describe(value);
      ++keysChecked;
    }
  }
  EXPECT_TRUE(platform::find(domain->asDictionary(), "enabled"));

  // Every device paired is in the device's file, and trusted in the trust list.
  const auto device = platform::readPropertyListFile(root_.path() / "device.plist");
  ASSERT_TRUE(device && device->isDictionary());
  std::set<std::string> paired;
  if (const Value* list = platform::find(device->asDictionary(), "PairedBluetoothDevices")) {
    for (const auto& d : list->asArray()) paired.insert(d.asDictionary().at("name").asString());
  }
  const auto trust = platform::readPropertyListFile(prefs / "com.tavrin.zephloxbt.plist");
  ASSERT_TRUE(trust && trust->isDictionary());
  size_t devices = 0;
  for (const auto& plan : plans) {
    for (const auto& name : plan.devices) {
      ++devices;
      EXPECT_TRUE(paired.count(name)) << "device lost: " << name;
      const Value* t = platform::find(trust->asDictionary(), *SHA1(name));
      EXPECT_TRUE(t && *t == Value(true)) << "trust entry lost: " << name;
    }
  }

  // The history log: the seeds, then the service's lines, in order, less exactly the deleted.
  std::vector<std::string> expected;
  for (const auto& s : seeds) {
    if (!deleted.count(s)) expected.push_back(s);
  }
  for (long long i = 0; i < appended; ++i) {
    const std::string s = "svc-" + std::to_string(i);
    if (!deleted.count(s)) expected.push_back(s);
  }
  const auto history = platform::readPropertyListFile(prefs / "com.tavrin.zephlologx.plist");
  ASSERT_TRUE(history && history->isDictionary());
  std::vector<std::string> lines;
  for (const auto& l : history->asDictionary().at("History").asArray())
    lines.push_back(l.asString());
  EXPECT_EQ(lines, expected) << "the history log lost or kept a line it should not have";

  std::vector<std::string> temporaries;
  for (const auto& dir : {prefs, root_.path()}) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().filename().string().find(".tmp-") != std::string::npos)
        temporaries.push_back(e.path().filename().string());
    }
  }
  EXPECT_EQ(temporaries, std::vector<std::string>{});
  EXPECT_GT(readerFields["reads"], 0);
  EXPECT_EQ(readerFields["bad"], 0) << "a reader saw a broken or older file";

  report(std::to_string(kProcesses) + " processes x " + std::to_string(kCommandsEach) +
         " commands: " + std::to_string(keysChecked) + " final key values, " +
         std::to_string(devices) + " devices and trust entries, " + std::to_string(deleted.size()) +
         " history lines deleted (" + std::to_string(deletesRefused) +
         " deletes refused as unsure) while the service appended " + std::to_string(appended) +
         " (its longest append, lock wait included: " + std::to_string(serviceFields["max-ms"]) +
         " ms)" + "; reader: " + std::to_string(readerFields["reads"]) + " reads, " +
         std::to_string(readerFields["bad"]) + " bad; " + std::to_string(temporaries.size()) +
         " temporaries left");
}

}  // namespace
}  // namespace zephlo::test
