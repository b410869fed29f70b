// A scoped observation on a notify centre: it observes while it is held, moves without a gap,
// and ends once; a centre that goes first leaves it inert, and it never ends another centre's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotifyObservation.h"
#include "platform/notify/RecordingNotifyCenter.h"

namespace {

constexpr std::string_view kName = "com.example.observed";

// Counts each delivery of kName to the observation it makes.
struct Counter {
  int got = 0;
  platform::NotifyObservation observe(platform::DarwinNotifyCenter& center) {
    return center.observe(kName, [this](std::string_view) { ++got; });
  }
};

// Posts once on `center` and runs the deliveries.
void postOnce(platform::DarwinNotifyCenter& center) {
  EXPECT_TRUE(center.post(kName));
  platform::RunLoop::main().runPending();
}

TEST(NotifyObservationTest, ObservesWhileHeldAndEndsWhenResetOrGone) {
  platform::RecordingNotifyCenter center;
  Counter reset;
  Counter scoped;
  auto held = reset.observe(center);
  {
    auto inner = scoped.observe(center);
    EXPECT_TRUE(inner.active());
    postOnce(center);
  }
  held.reset();
  EXPECT_FALSE(held.active());
  held.reset();  // a second end does nothing
  postOnce(center);
  EXPECT_EQ(reset.got, 1);
  EXPECT_EQ(scoped.got, 1);
}

TEST(NotifyObservationTest, AMoveCarriesTheRegistrationAndTheMovedFromEndsNothing) {
  platform::RecordingNotifyCenter center;
  Counter first;
  Counter second;
  auto a = first.observe(center);
  auto moved = std::move(a);
  a.reset();  // moved from: ends nothing
  postOnce(center);
  EXPECT_EQ(first.got, 1);

  // Assigned over, the old registration ends and the new one goes on.
  auto b = second.observe(center);
  moved = std::move(b);
  postOnce(center);
  EXPECT_EQ(first.got, 1);
  EXPECT_EQ(second.got, 1);
  EXPECT_TRUE(moved.active());
  EXPECT_FALSE(b.active());
}

TEST(NotifyObservationTest, OneMadeOnACentreThatHasGoneIsInertAndLeavesTheNextCentreAlone) {
  auto old = std::make_unique<platform::RecordingNotifyCenter>();
  Counter early;
  auto stale = early.observe(*old);
  old.reset();
  EXPECT_FALSE(stale.active());
  EXPECT_EQ(stale.registrationError(), "its notify centre has gone");

  // A new centre, quite possibly at the old one's address, with observers of its own.
  auto fresh = std::make_unique<platform::RecordingNotifyCenter>();
  Counter late;
  auto live = late.observe(*fresh);
  stale.reset();
  postOnce(*fresh);
  EXPECT_EQ(late.got, 1) << "ending an observation of a centre gone ended another's";
  EXPECT_EQ(early.got, 0);
}

TEST(NotifyObservationTest, TwoCentresNeverHandOutTheSameId) {
  platform::RecordingNotifyCenter one;
  platform::RecordingNotifyCenter two;
  Counter a;
  Counter b;
  auto onOne = a.observe(one);
  auto onTwo = b.observe(two);
  EXPECT_NE(onOne.id(), onTwo.id());
  // Ending one centre's observation by its id leaves the other's.
  two.removeObserver(onOne.id());
  postOnce(two);
  EXPECT_EQ(b.got, 1);
}

TEST(NotifyObservationTest, MayEndInItsOwnCallbackAndWhenItsCentreTearsDownItsCallbacks) {
  platform::RecordingNotifyCenter center;
  int calls = 0;
  platform::NotifyObservation once;
  once = center.observe(kName, [&](std::string_view) {
    ++calls;
    once.reset();
  });
  postOnce(center);
  postOnce(center);
  EXPECT_EQ(calls, 1);

  // A callback that owns an observation of its own centre: the centre's teardown drops the
  // callback, whose observation then ends against a centre already going.
  auto doomed = std::make_unique<platform::RecordingNotifyCenter>();
  auto holder = std::make_shared<platform::NotifyObservation>();
  *holder = doomed->observe(kName, [holder](std::string_view) {});
  std::weak_ptr<platform::NotifyObservation> watch = holder;
  holder.reset();
  doomed.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
