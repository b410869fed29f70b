// The trust list's write when memory runs out at each allocation in turn: the device's key is
// never made from a digest that failed, nothing but the old list or the new one is ever in the
// file, a write that did not happen says so, and the Bluetooth signal follows either way.
#include <gtest/gtest.h>

#include "platform/base/Effects.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/SHA1.h"
#include "prefrules/TrustList.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

class TrustListMemoryTest : public TempDeviceTest {};

TEST_F(TrustListMemoryTest, AWriteThatRunsOutOfMemoryLeavesTheOldListAndSaysSo) {
  const Dictionary old{{*SHA1("Desk Speaker"), Value(true)},
                       {*SHA1("Kitchen Speaker"), Value(false)}};
  Dictionary changed = old;
  changed.insert_or_assign(*SHA1("Kitchen Speaker"), Value(true));
  int failedRuns = 0;
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocation " + std::to_string(allowed) + " fails");
    ASSERT_TRUE(platform::writePropertyList(kBluetoothTrustListPath, Value(old)));
    std::vector<bool> writes;  // each file-written effect's ok
    bool postFailed = false;
    writes.reserve(4);
    auto sink = platform::setEffectSink([&](const platform::Effect& e) {
      if (const auto* w = std::get_if<platform::effect::FileWritten>(&e)) writes.push_back(w->ok);
      if (const auto* p = std::get_if<platform::effect::SignalPosted>(&e); p && !p->ok) {
        postFailed = true;
      }
    });
    signals().clear();
    failAllocationAfter(allowed);
    const auto outcome = trustListWrite("Kitchen Speaker", Value(true));
    const bool allocationFailed = stopFailingAllocations();
    platform::setEffectSink(std::move(sink));

    const auto now = platform::readPropertyList(kBluetoothTrustListPath);
    ASSERT_TRUE(now && now->isDictionary());
    const Dictionary& file = now->asDictionary();
    EXPECT_TRUE(file == old || file == changed) << platform::describe(*now);
    EXPECT_EQ(outcome.written(), file == changed) << outcome.error.message();
    if (!outcome.written()) {
      // A failure that the effect could not tell for lack of memory is told by the platform.
      EXPECT_TRUE(writes == std::vector<bool>{false} || platform::effectLostToMemory());
      ++failedRuns;
    }
    EXPECT_TRUE(signals().posted() == std::vector<std::string>{std::string(kBluetoothSignal)} ||
                postFailed || platform::effectLostToMemory());
    if (!allocationFailed) {
      EXPECT_TRUE(outcome.written()) << "nothing failed";
      break;  // every allocation has had its turn
    }
  }
  EXPECT_GT(failedRuns, 0);
}

}  // namespace
}  // namespace zephlo::test
