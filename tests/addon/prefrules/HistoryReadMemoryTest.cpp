// The history viewer's read, when memory runs out at each allocation in turn or the file cannot
// be read: the rows come in full, or none come and a failed read is said, so that a host never
// takes a history it could not read for an empty one.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Effects.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/StringArrayViews.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/HistoryLog.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Value;

class HistoryReadMemoryTest : public TempDeviceTest {
 protected:
  // The reasons of the failed reads the platform told while `read` ran.
  template <typename Read>
  std::vector<std::string> failedReads(Read read) {
    std::vector<std::string> reasons;
    reasons.reserve(4);
    auto sink = platform::setEffectSink([&](const platform::Effect& e) {
      if (const auto* r = std::get_if<platform::effect::FileReadFailed>(&e)) {
        reasons.push_back(r->error);
      }
    });
    read();
    platform::setEffectSink(std::move(sink));
    return reasons;
  }
};

TEST_F(HistoryReadMemoryTest, RowsComeInFullOrAFailedReadIsSaid) {
  const platform::Array lines{Value("2026-12-18 joined Home"), Value("a & <b>"), Value("last")};
  writeBytes(kHistoryLogPath,
             platform::serializeXml(Value(platform::Dictionary{{"History", Value(lines)}})));
  int failedRuns = 0;
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocation " + std::to_string(allowed) + " fails");
    std::optional<platform::StringArrayViews> rows;
    bool allocationFailed = false;
    const auto reasons = failedReads([&] {
      failAllocationAfter(allowed);
      rows = historyLines();
      allocationFailed = stopFailingAllocations();
    });
    if (rows) {
      ASSERT_EQ(rows->size(), lines.size());
      for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(rows->value(i), lines[i]);
      EXPECT_TRUE(reasons.empty());
    } else {
      ++failedRuns;
      EXPECT_TRUE(allocationFailed);
      EXPECT_TRUE(reasons == std::vector<std::string>{"out of memory"} ||
                  platform::effectLostToMemory());
    }
    if (!allocationFailed) break;  // every allocation has had its turn
  }
  EXPECT_GT(failedRuns, 0);
}

TEST_F(HistoryReadMemoryTest, AFileThatCannotBeReadIsSaidAndAMissingOneIsNot) {
  std::optional<platform::StringArrayViews> rows;
  EXPECT_TRUE(failedReads([&] { rows = historyLines(); }).empty());
  EXPECT_FALSE(rows);
  std::filesystem::create_directories(hostPath(kHistoryLogPath));
  EXPECT_EQ(failedReads([&] { rows = historyLines(); }),
            std::vector<std::string>{"not a regular file"});
  EXPECT_FALSE(rows);
}

}  // namespace
}  // namespace zephlo::test
