// A writer process killed at a random moment of its write loop, again and again, and once
// certainly inside a write: the file it was replacing is always the old one or the new one, byte
// for byte; its lock is free as soon as it is dead; and the temporary file it may have left is
// gone after the next write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <thread>

#include "platform/base/FileLock.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StopInsideWrite.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Value;

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

Dictionary contents(const std::string& prefix, int keys) {
  Dictionary d;
  for (int i = 0; i < keys; ++i)
    d[prefix + std::to_string(i)] = Value(std::string(30, 'a' + i % 26));
  return d;
}

class KilledWriterTest : public TempDeviceTest {
 protected:
  size_t temporaries() const { return temporariesIn(hostPath(kDomain).parent_path()); }

  // After a writer's death: the file is one of the whole contents, the dead writer's lock is
  // free at once (the kernel drops it with the last descriptor, before the process can be
  // reaped), and the next write leaves no temporary.
  void expectNoTraceOfTheDeadWriter(const std::vector<std::string>& wholeFiles,
                                    const std::string& what) {
    const std::string now = readBytes(kDomain);
    EXPECT_TRUE(std::find(wholeFiles.begin(), wholeFiles.end(), now) != wholeFiles.end())
        << what << " left " << now.size() << " bytes";
    EXPECT_FALSE(platform::readDictionary(kDomain).empty()) << what;
    {
      const auto lock = platform::FileLock::take(hostPath(kDomain), 0ms);
      EXPECT_TRUE(lock) << what << ": the dead writer's lock was still held";
    }
    ASSERT_TRUE(platform::updateDictionary(kDomain, [](Dictionary& d) {
      d["after"] = Value(true);
      return true;
    }));
    EXPECT_EQ(temporaries(), 0u) << what << ": a temporary survived the next write";
  }
};

TEST_F(KilledWriterTest, AWriterKilledAnywhereLeavesTheOldOrTheNewFileAndNoTemporary) {
  const int kills = 1000;
  // Two contents of different sizes, so a torn or mixed file can't pass for either.
  const Dictionary a = contents("a", 300);
  const Dictionary b = contents("b", 120);
  const Dictionary between{{"between", Value(true)}};
  const auto fileA = root() / "a.plist";
  const auto fileB = root() / "b.plist";
  ASSERT_TRUE(platform::writePropertyListFile(fileA, Value(a)).hasValue());
  ASSERT_TRUE(platform::writePropertyListFile(fileB, Value(b)).hasValue());
  const std::string xmlA = platform::serializeXml(Value(a));
  const std::string xmlB = platform::serializeXml(Value(b));
  const std::string xmlBetween = platform::serializeXml(Value(between));

  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 8000);
  int midWrite = 0;
  for (int i = 0; i < kills; ++i) {
    ASSERT_TRUE(platform::writePropertyList(kDomain, Value(between)));
    ChildProcess writer(
        {"write-loop", root().string(), std::string(kDomain), fileA.string(), fileB.string()});
    ASSERT_EQ(writer.readLine(), "ready");
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    writer.kill(SIGKILL);
    // Dead, but left unreaped for now: its parent may not have got to it when the next write
    // comes, and its temporary must go all the same.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(writer.pid()), &info, WEXITED | WNOWAIT), 0);

    if (temporaries() > 0) ++midWrite;
    expectNoTraceOfTheDeadWriter({xmlA, xmlB, xmlBetween}, "kill " + std::to_string(i) + " (seed " +
                                                               std::to_string(seed) + ")");
    ASSERT_EQ(writer.wait(), -SIGKILL);
    if (HasFailure()) break;
  }
  // How many random kills land inside a write depends on the disk; the next test makes sure.
  report(std::to_string(kills) + " kills (seed " + std::to_string(seed) +
         "): " + std::to_string(midWrite) + " landed mid-write and left a temporary");
}

TEST_F(KilledWriterTest, AWriterKilledWhileItsTemporaryExistsLeavesNoTrace) {
  const Dictionary a = contents("a", 3000);
  const Dictionary b = contents("b", 1200);
  const auto fileA = root() / "a.plist";
  const auto fileB = root() / "b.plist";
  ASSERT_TRUE(platform::writePropertyListFile(fileA, Value(a)).hasValue());
  ASSERT_TRUE(platform::writePropertyListFile(fileB, Value(b)).hasValue());
  ASSERT_TRUE(platform::writePropertyList(kDomain, Value(a)));
  ASSERT_EQ(temporaries(), 0u);

  ChildProcess writer(
      {"write-loop", root().string(), std::string(kDomain), fileA.string(), fileB.string()});
  ASSERT_EQ(writer.readLine(), "ready");
  if (!stopInsideWrite(writer, hostPath(kDomain).parent_path())) {
    report("no write could be stopped inside: each ended before a signal landed on this machine");
    writer.kill(SIGKILL);
    writer.wait();
    expectNoTraceOfTheDeadWriter(
        {platform::serializeXml(Value(a)), platform::serializeXml(Value(b))},
        "a writer killed between writes");
    return;
  }
  ASSERT_EQ(temporaries(), 1u) << "the stopped writer's temporary";
  writer.kill(SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(writer.pid()), &info, WEXITED | WNOWAIT), 0);
  expectNoTraceOfTheDeadWriter({platform::serializeXml(Value(a)), platform::serializeXml(Value(b))},
                               "a writer killed inside its write");
  EXPECT_EQ(writer.wait(), -SIGKILL);
}

}  // namespace
}  // namespace zephlo::test
