// The application's windows and URL openings, the pasteboard, bar buttons, and images read from
// PNG files on the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Effects.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPasteboard.h"
#include "tests/support/TempDevice.h"

namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.removeAllWindows();
    previous_ =
        platform::setEffectSink([this](const platform::Effect& e) { effects.push_back(e); });
  }
  void TearDown() override {
    platform::setEffectSink(previous_);
    app.removeAllWindows();
    app.setInstalledURLSchemes({});
  }
  UIApplication& app = UIApplication::sharedApplication();
  std::vector<platform::Effect> effects;

 private:
  platform::EffectSink previous_;
};

TEST_F(ApplicationTest, TheKeyWindowStaysUntilAnotherIsMadeKeyOrItGoes) {
  auto a = UIView::make<UIWindow>(), b = UIView::make<UIWindow>(), c = UIView::make<UIWindow>();
  EXPECT_EQ(app.keyWindow(), nullptr);
  app.addWindow(a, true);
  app.addWindow(b, false);
  app.addWindow(c, false);
  EXPECT_EQ(app.keyWindow(), a);
  app.removeWindow(b);
  EXPECT_EQ(app.keyWindow(), a) << "another window went";
  app.removeWindow(a);
  EXPECT_EQ(app.keyWindow(), c) << "the last remaining one";
  app.addWindow(a, true);
  EXPECT_EQ(app.keyWindow(), a);
  app.removeWindow(a);
  app.removeWindow(c);
  EXPECT_EQ(app.keyWindow(), nullptr);
  EXPECT_TRUE(app.windows().empty());
}

TEST_F(ApplicationTest, WebAndSettingsLinksAlwaysOpenOtherSchemesWhenAnAppIsInstalled) {
  app.setInstalledURLSchemes({"tweetbot"});
  struct Case {
    const char* url;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"prefs:root=Zephlo%20X", true}, {"https://example.com/tavrin", true},
      {"HTTP://example.com", true},    {"tweetbot:///user_profile/tavrin", true},
      {"twitter://user", false},       {"no-scheme-here", false},
  };
  for (const auto& c : cases) {
    auto url = NSURL::URLWithString(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(app.canOpenURL(*url), c.opens) << c.url;
  }

  std::vector<bool> answers;
  app.openURL(*NSURL::URLWithString("twitter://user"), [&](bool ok) { answers.push_back(ok); });
  app.openURL(*NSURL::URLWithString("prefs:root=Zephlo%20X"));
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  ASSERT_EQ(effects.size(), 2u) << "every opening is reported, taken or not";
  const auto* first = std::get_if<platform::effect::UrlOpened>(&effects[0]);
  const auto* second = std::get_if<platform::effect::UrlOpened>(&effects[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->url, "twitter://user");
  EXPECT_FALSE(first->opened);
  EXPECT_TRUE(second->opened);
}

TEST_F(ApplicationTest, ThePasteboardHoldsOneItem) {
  auto& board = UIPasteboard::generalPasteboard();
  board.setValue("first", "public.text");
  board.setValue("Home 2026-12-19", "public.utf8-plain-text");
  EXPECT_EQ(board.valueForPasteboardType("public.text"), "") << "replaced";
  EXPECT_EQ(board.valueForPasteboardType("public.utf8-plain-text"), "Home 2026-12-19");
  ASSERT_EQ(effects.size(), 2u);
  const auto* set = std::get_if<platform::effect::PasteboardSet>(&effects[1]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->value, "Home 2026-12-19");
}

class Tapped : public NSObject {
  PLATFORM_OBJC_CLASS(Tapped)
 public:
  void openWifi(const platform::id& sender) { senders.push_back(sender); }
  std::vector<platform::id> senders;
};

}  // namespace

PLATFORM_OBJC_IMPLEMENT(Tapped, NSObject, [](platform::ObjCClass& c) {
  c.addMethod("openWifi", platform::methodOf(&Tapped::openWifi), "v@:@");
})

namespace {

TEST(BarButtonTest, ATapSendsTheActionToALiveTargetWithTheItemAsSender) {
  auto target = std::make_shared<Tapped>();
  auto item = UIBarButtonItem::withTitle("Wi-Fi", UIBarButtonItemStylePlain, target, "openWifi");
  EXPECT_EQ(item->systemItem(), -1);
  EXPECT_TRUE(item->tap());
  ASSERT_EQ(target->senders.size(), 1u);
  EXPECT_EQ(target->senders[0], item);

  auto trash = UIBarButtonItem::withSystemItem(UIBarButtonSystemItemTrash, target, "clearData");
  EXPECT_FALSE(trash->tap()) << "the target does not answer the action";
  target.reset();
  EXPECT_FALSE(item->tap()) << "the target is held weakly";
}

// A PNG's first bytes: the signature, then the IHDR chunk's length, type, width and height.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  }
  return bytes + std::string(5, '\0');
}

class ImageTest : public zephlo::test::TempDeviceTest {};

TEST_F(ImageTest, AnImageFileGivesItsSizeInPointsAtTheScaleItsNameSays) {
  struct Case {
    const char* path;
    std::string bytes;
    bool image;
    CGSize size;
    double scale;
  };
  const std::vector<Case> cases = {
      {"/img/icon.png", pngHeader(29, 29), true, {29, 29}, 1},
      {"/img/logo@2x.png", pngHeader(240, 60), true, {120, 30}, 2},
      {"/img/logo@3x.png", pngHeader(360, 90), true, {120, 30}, 3},
      {"/img/tall.png", pngHeader(0x10000, 1), true, {65536, 1}, 1},
      {"/img/empty.png", pngHeader(0, 10), false, {}, 0},
      {"/img/short.png", pngHeader(10, 10).substr(0, 23), false, {}, 0},
      {"/img/text.png", "not a picture at all, but long enough", false, {}, 0},
  };
  for (const auto& c : cases) {
    writeBytes(c.path, c.bytes);
    auto image = UIImage::imageWithContentsOfFile(c.path);
    ASSERT_EQ(image != nullptr, c.image) << c.path;
    if (!image) continue;
    EXPECT_EQ(image->size(), c.size) << c.path;
    EXPECT_EQ(image->scale(), c.scale) << c.path;
    EXPECT_EQ(image->path(), c.path);
  }
  EXPECT_EQ(UIImage::imageWithContentsOfFile("/img/missing.png"), nullptr);
}

}  // namespace
