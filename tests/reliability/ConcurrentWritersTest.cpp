// Eight writer processes, each adding its own keys to one file by read-modify-write, while eight
// reader processes read it without pause: the lock loses no key, and no reader ever sees a file
// that is torn, partial or missing. How many cycles overlap depends on the machine; that the lock
// is what keeps the keys is shown step by step, on any machine, by CrossProcessFileTest.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/plist/PropertyListFile.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
constexpr int kWriters = 8;
constexpr int kReaders = 8;

// Keys missing from the final file show as present falling short of expected; the read counts are
// sums over the reader processes.
struct Outcome {
  size_t expected = 0;
  size_t present = 0;
  long long reads = 0;
  long long parsed = 0;
  long long bad = 0;
  double seconds = 0;
};

class ConcurrentWritersTest : public TempDeviceTest {
 protected:
  // The order matters: the file exists first, then the readers report ready, the writers start and
  // wait for the go file, and the stop file appears once the last writer has exited. That way
  // reading spans the whole of the writing.
  Outcome run(int perWriter, bool locked, int readers) {
    Outcome out;
    // Gives the readers a whole file from their first read, so a missing one later can be counted
    // as bad.
    EXPECT_TRUE(platform::writePropertyList(kDomain, platform::Dictionary{}));
    const std::string go = (root() / "go").string();
    const std::string stop = (root() / "stop").string();

    std::vector<std::unique_ptr<ChildProcess>> readerProcs;
    for (int r = 0; r < readers; ++r) {
      readerProcs.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{"read-check", root().string(), std::string(kDomain), stop}));
      // Waiting here makes sure that each reader is up before the first writer is started.
      EXPECT_EQ(readerProcs.back()->readLine(), "ready");
    }
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
          "write-keys", root().string(), std::string(kDomain), "w" + std::to_string(w) + "-",
          std::to_string(perWriter), locked ? "locked" : "unlocked", go}));
    }
    const auto start = std::chrono::steady_clock::now();
    // The temporary stream closes at the end of the statement, and the file's appearance is what
    // releases the writers together.
    std::ofstream(go).put('\n');
    for (auto& w : writers) {
      EXPECT_EQ(w->readLine(3600s), "done");
      EXPECT_EQ(w->wait(), 0);
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ofstream(stop).put('\n');
    for (auto& r : readerProcs) {
      auto line = r->readLine(60s);
      EXPECT_TRUE(line) << "a reader went quiet";
      // A reader that gave no line may still be running, and waiting for it to exit could block
      // the test.
      if (!line) continue;
      auto f = fieldsOf(*line);
      EXPECT_GT(f["reads"], 0) << *line;
      out.reads += f["reads"];
      out.parsed += f["parsed"];
      out.bad += f["bad"];
      EXPECT_EQ(r->wait(), 0);
    }

    const auto dict = platform::readDictionary(kDomain);
    out.expected = static_cast<size_t>(kWriters) * static_cast<size_t>(perWriter);
    for (int w = 0; w < kWriters; ++w) {
      for (int i = 0; i < perWriter; ++i) {
        const platform::Value* v =
            platform::find(dict, "w" + std::to_string(w) + "-" + std::to_string(i));
        // The value is checked along with the name: writer 3's key "w3-17" has to hold 17.
        if (v && *v == platform::Value(i)) ++out.present;
      }
    }
    // Catches stray keys and wrong values, which add to the size but not to the count. A lost key
    // lowers both equally and passes here, so the caller compares present with expected.
    EXPECT_EQ(dict.size(), out.present) << "only the writers' keys, with their own values";
    return out;
  }
};

TEST_F(ConcurrentWritersTest, LockedWritersLoseNothingAndReadersSeeOnlyWholeFiles) {
  // Eight writers make 2,000 keys in a short run and 16,000 in a full one.
  const int perWriter = fullRun() ? 2000 : 250;
  const Outcome o = run(perWriter, /*locked=*/true, kReaders);
  report(std::to_string(kWriters) + " writers x " + std::to_string(perWriter) + " keys in " +
         std::to_string(o.seconds) + " s: " + std::to_string(o.present) + " of " +
         std::to_string(o.expected) + " keys present; " + std::to_string(kReaders) +
         " readers: " + std::to_string(o.reads) + " reads (" + std::to_string(o.parsed) +
         " parsed in full), " + std::to_string(o.bad) + " bad");
  EXPECT_EQ(o.present, o.expected) << "an update was lost";
  EXPECT_EQ(o.bad, 0) << "a reader saw a missing, partial, torn or older file";
  // The floor on total reads applies to full runs alone; a short run asks just that each reader
  // managed at least one.
  if (fullRun()) {
    EXPECT_GE(o.reads, 1'000'000);
  }
}

}  // namespace
}  // namespace zephlo::test
