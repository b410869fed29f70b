#include "ZephloSettings/ZPPreferenceController.h"

#include "ZephloSettings/ChromeDecisions.h"
#include "ZephloSettings/MakerLinkChooser.h"
#include "ZephloSettings/PaneChrome.h"
#include "ZephloSettings/Rows.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/CoreFoundationVersion.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/safari/SFSafariViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefrules/PaneRules.h"
#include "prefrules/Reset.h"
#include "prefrules/Signals.h"

using namespace zephlo;
using namespace zephlo::settings;

PLATFORM_OBJC_IMPLEMENT(ZPPreferenceController, PSListController, [](platform::ObjCClass& c) {
  c.addMethod("reloadPrefs:", platform::methodOf(&ZPPreferenceController::reloadPrefs), "v@:@");
  c.addMethod("openWifi", platform::methodOf(&ZPPreferenceController::openWifi), "v@:");
  c.addMethod("testBanner", platform::methodOf(&ZPPreferenceController::testBanner), "v@:");
  c.addMethod("resetSettings", platform::methodOf(&ZPPreferenceController::resetSettings), "v@:");
  c.addMethod("openTwitter:", platform::methodOf(&ZPPreferenceController::openTwitter), "v@:@");
})

namespace {

constexpr double kModernSettings = 1443.0;  // the first iOS 11 release
constexpr const char* kReloadPrefs = "reloadPrefs";

bool belowModernSettings() { return kCFCoreFoundationVersionNumber < kModernSettings; }

// A centred label of the header, laid out by constraints: centre X on the header's, centre Y
// the header's plus `centerYOffset`.
std::shared_ptr<UILabel> addHeaderLabel(UIView& header, std::string text, UIFont font,
                                        UIColor color, double centerYOffset) {
  auto label = std::make_shared<UILabel>();
  label->setText(std::move(text));
  label->setFont(std::move(font));
  label->setTextColor(color);
  header.addSubview(label);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto headerRef = std::static_pointer_cast<UIView>(header.self());
  header.addConstraint(NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeCenterX,
                                                              NSLayoutRelationEqual, headerRef,
                                                              NSLayoutAttributeCenterX, 1, 0));
  header.addConstraint(NSLayoutConstraint::constraintWithItem(
      label, NSLayoutAttributeCenterY, NSLayoutRelationEqual, headerRef, NSLayoutAttributeCenterY,
      1, centerYOffset));
  label->setTextAlignment(NSTextAlignmentCenter);
  return label;
}

bool canOpen(std::string_view probe) {
  auto url = NSURL::URLWithString(probe);
  return url && UIApplication::sharedApplication().canOpenURL(*url);
}

void openAddress(const std::string& address) {
  if (auto url = NSURL::URLWithString(address)) UIApplication::sharedApplication().openURL(*url);
}

}  // namespace

void reloadPrefsCallBack(CFNotificationCenterRef, void*, std::string_view, const void*,
                         const platform::Dictionary*) {
  NSNotificationCenter::defaultCenter().postNotificationName(kReloadPrefs, nullptr);
}

bool ZPPreferenceController::init() {
  if (!PSListController::init()) return false;
  auto& center = NSNotificationCenter::defaultCenter();
  center.removeObserver(this, kReloadPrefs, nullptr);
  CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr,
                                  reloadPrefsCallBack, kChangeSignal, nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  center.addObserver(self(), "reloadPrefs:", kReloadPrefs, nullptr);
  return true;
}

std::shared_ptr<const PSSpecifierList> ZPPreferenceController::specifiers() {
  if (specifiersSlot) return specifiersSlot;
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;

  rows.push_back(groupRow(L("Settings")));
  rows.push_back(subtitleSwitchRow(*this, keys::enabled));

  auto copyGroup = groupRow("");
  copyGroup->setProperty(platform::Value(L("SSIDCOPY")), "footerText");
  rows.push_back(copyGroup);
  rows.push_back(switchRow(*this, keys::sound));
  rows.push_back(switchRow(*this, keys::ssidCopy));

  rows.push_back(groupRow(""));
  rows.push_back(switchRow(*this, keys::wifiLog));
  rows.push_back(linkRow(*this, L("Network History"), "HistoryController"));

  auto bannerGroup = groupRow(L(keys::bannerAction.label));
  bannerGroup->setProperty(platform::Value(L("Banner Action Select")), "footerText");
  rows.push_back(bannerGroup);
  rows.push_back(switchRow(*this, keys::useNoWifi));
  rows.push_back(switchRow(*this, keys::ccBanner, belowModernSettings()));
  auto choice = storedRow(*this, "", PSSegmentCell, keys::bannerAction);
  choice->setValues({platform::Value(0), platform::Value(1)}, {L("Open WiFi"), L("Open Zephlo")});
  choice->setProperty(platform::Value(3), "alignment");
  rows.push_back(choice);

  rows.push_back(groupRow(L("White List")));
  rows.push_back(subtitleLinkRow(*this, L("White List Settings"), "ZPWhiteController",
                                 L("Exclude notification.")));

  rows.push_back(groupRow(L("Black List")));
  rows.push_back(subtitleLinkRow(*this, L("Black List Settings"), "ZPBlackController",
                                 L("Wi-Fi is turned off automatically.")));

  auto option = groupRow(L("Option"));
  if (!belowModernSettings())
    option->setProperty(platform::Value(L(keys::scrollSize.label)), "footerText");
  rows.push_back(option);
  rows.push_back(switchRow(*this, keys::oneTapNC, belowModernSettings()));
  if (!belowModernSettings()) {
    // "Scroll Size" is never localised.
    auto slider =
        storedRow(*this, std::string(keys::scrollSize.label), PSSliderCell, keys::scrollSize);
    slider->setProperty(platform::Value(100.0), "min");
    slider->setProperty(platform::Value(600.0), "max");
    slider->setProperty(platform::Value(true), "isSegmented");
    slider->setProperty(platform::Value(5), "segmentCount");
    slider->setProperty(platform::Value(true), "showValue");
    rows.push_back(slider);
  }

  rows.push_back(groupRow(""));
  rows.push_back(subtitleButtonRow(*this, L("Test the notification"), "testBanner", L("TESTDESC")));

  rows.push_back(groupRow(""));
  rows.push_back(subtitleLinkRow(*this, L("Wi-Fi Settings"), "ZPWifiController",
                                 L("Set Wi-Fi settings details.")));

  rows.push_back(groupRow(""));
  rows.push_back(
      subtitleButtonRow(*this, L("Reset Settings"), "resetSettings", L("Logs are not deleted.")));

  auto support = groupRow(L("Support"));
  support->setProperty(platform::Value(L("COPYRIGHT")), "footerText");
  rows.push_back(support);
  auto follow = subtitleButtonRow(*this, L("Follow on Twitter"), "openTwitter:", "@tavrin");
  if (auto b = bundle()) {
    if (auto icon = UIImage::imageWithContentsOfFile(b->bundlePath() + "/tavrinIcon.png")) {
      follow->setProperty(platform::id(icon), "iconImage");
    }
  }
  rows.push_back(follow);

  specifiersSlot = std::make_shared<const PSSpecifierList>(std::move(rows));
  return specifiersSlot;
}

platform::Value ZPPreferenceController::readPreferenceValue(const std::shared_ptr<PSSpecifier>& s) {
  return paneRead(s->textProperty("key"), s->valueForProperty("default"));
}

void ZPPreferenceController::setPreferenceValue(const platform::Value& value,
                                                const std::shared_ptr<PSSpecifier>& s) {
  paneWrite(s->textProperty("key"), value);
}

void ZPPreferenceController::_returnKeyPressed(const platform::id& notification) {
  view()->endEditing(true);
  PSListController::_returnKeyPressed(notification);
}

void ZPPreferenceController::reloadPrefs(const platform::id&) { reloadSpecifiers(); }

void ZPPreferenceController::openWifi() { postWifiRequest(); }

void ZPPreferenceController::testBanner() { postSignal(kBannerRequest); }

void ZPPreferenceController::resetSettings() {
  auto alert = UIAlertController::alertControllerWithTitle(localized(*this, "Reset Settings"),
                                                           localized(*this, "Reset Settings?"),
                                                           UIAlertControllerStyleAlert);
  std::weak_ptr<ZPPreferenceController> weakSelf =
      std::static_pointer_cast<ZPPreferenceController>(self());
  alert->addAction(UIAlertAction::actionWithTitle(
      localized(*this, "OK"), UIAlertActionStyleDestructive, [weakSelf](const auto&) {
        auto pane = weakSelf.lock();
        zephlo::resetSettings([&] {
          if (pane) pane->reloadSpecifiers();
        });
      }));
  auto cancel = UIAlertAction::actionWithTitle(localized(*this, "Cancel"),
                                               UIAlertActionStyleDefault, nullptr);
  alert->addAction(cancel);
  alert->setPreferredAction(cancel);
  presentViewController(alert, true, nullptr);
}

// The maker link chooser, as the actions openTwitter: and openURLInBrowser:.
void ZPPreferenceController::openTwitter(const platform::id&) {
  const bool tablet = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  auto sheet = UIAlertController::alertControllerWithTitle(localized(*this, "Follow on tavrin"), "",
                                                           UIAlertControllerStyleActionSheet);
  std::string webHost;
  if (auto b = bundle()) {
    auto v = b->objectForInfoDictionaryKey(kSocialWebHostKey);
    if (v.isString()) webHost = v.asString();
  }
  std::weak_ptr<ZPPreferenceController> weakSelf =
      std::static_pointer_cast<ZPPreferenceController>(self());

  for (ChooserAction action :
       chooserActions(canOpen("tweetbot://"), canOpen("twitter://"), tablet)) {
    switch (action) {
      case ChooserAction::Tweetbot:
        sheet->addAction(UIAlertAction::actionWithTitle(
            localized(*this, "Open in Tweetbot"), UIAlertActionStyleDefault,
            [](const auto&) { openAddress(tweetbotAddress()); }));
        break;
      case ChooserAction::Twitter:
        sheet->addAction(UIAlertAction::actionWithTitle(
            localized(*this, "Open in Twitter"), UIAlertActionStyleDefault,
            [](const auto&) { openAddress(twitterAddress()); }));
        break;
      case ChooserAction::Browser:
        sheet->addAction(UIAlertAction::actionWithTitle(
            localized(*this, "Open in Browser"), UIAlertActionStyleDefault,
            [weakSelf, webHost](const auto&) {
              dispatch_after(
                  dispatch_time(DISPATCH_TIME_NOW,
                                static_cast<std::int64_t>(kBrowserDelaySeconds * NSEC_PER_SEC)),
                  dispatch_get_main_queue(), [weakSelf, webHost] {
                    if (auto pane = weakSelf.lock()) {
                      pane->openURLInBrowser(webProfileAddress(webHost));
                    }
                  });
            }));
        break;
      case ChooserAction::Cancel:
        sheet->addAction(UIAlertAction::actionWithTitle(localized(*this, "Cancel"),
                                                        UIAlertActionStyleDefault, nullptr));
        break;
    }
  }
  if (tablet) {
    if (auto* popover = sheet->popoverPresentationController()) {
      popover->setSourceView(view());
      popover->setSourceRect(popoverAnchor(view()->frame()));
      popover->setPermittedArrowDirections(0);
    }
  }
  presentViewController(sheet, true, nullptr);
}

void ZPPreferenceController::openURLInBrowser(const std::string& address) {
  auto url = NSURL::URLWithString(address);
  if (!url) return;
  presentViewController(SFSafariViewController::withURL(*url, false), true, nullptr);
}

void ZPPreferenceController::loadView() {
  PSListController::loadView();
  tintWindow(*this);
  tintSwitches(*this);
  addWifiButton(*this);
  setLogoTitle(*this);
  buildHeader();
}

void ZPPreferenceController::buildHeader() {
  auto tableView = table();
  auto header = UIView::make(CGRectMake(0, -160, view()->frame().size.width, 160));
  setBannerView(header);
  header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  tableView->addSubview(header);
  tableView->sendSubviewToBack(header);

  bannerTitle_ =
      addHeaderLabel(*header, "Zephlo X", UIFont::fontWithName("HelveticaNeue-Thin", 40),
                     accentColor(traitCollection().userInterfaceStyle, kHeaderTitleAlpha), 30);
  footerLabel_ =
      addHeaderLabel(*header, "by Orvessa", UIFont::fontWithName("HelveticaNeue-Light", 15),
                     UIColor::grayColor(), 60);

  tableView->setContentInset(UIEdgeInsetsMake(96, 0, 0, 0));
  tableView->setContentOffset(CGPoint{0, -96});
}

void ZPPreferenceController::viewDidLoad() {
  PSListController::viewDidLoad();
  // Holds the pane until it has run; not cancelled if the pane closes first.
  auto strongSelf = std::static_pointer_cast<ZPPreferenceController>(self());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [strongSelf] { tintWindow(*strongSelf); });
}

void ZPPreferenceController::viewWillAppear(bool animated) {
  PSListController::viewWillAppear(animated);
  tintWindow(*this);
}

void ZPPreferenceController::viewDidDisappear(bool animated) {
  PSListController::viewDidDisappear(animated);
  applyDisappearRule(*this);
}

void ZPPreferenceController::_unloadBundleControllers() {
  PSListController::_unloadBundleControllers();
  clearWindowTintOnUnload();
}

std::shared_ptr<UIView> ZPPreferenceController::bannerView() const {
  std::lock_guard lock(bannerMutex_);
  return bannerView_;
}

void ZPPreferenceController::setBannerView(std::shared_ptr<UIView> view) {
  std::lock_guard lock(bannerMutex_);
  bannerView_ = std::move(view);
}
