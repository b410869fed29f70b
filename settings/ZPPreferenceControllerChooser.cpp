// The maker link chooser, as the root pane's actions openTwitter: and openURLInBrowser:.
#include "platform/dispatch/dispatch.h"
#include "platform/safari/SFSafariViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "settings/MakerLinkChooser.h"
#include "settings/Rows.h"
#include "settings/ZPPreferenceController.h"

namespace zephlo::settings {
namespace {
// Asks whether an installed app handles the scheme. iOS also answers false when the scheme is not
// declared in the host app's LSApplicationQueriesSchemes. Text that does not parse gives false
// before the call is made.
bool canOpen(std::string_view probe) {
  auto url = NSURL::URLWithString(probe);
  return url && UIApplication::sharedApplication().canOpenURL(*url);
}
void openAddress(const std::string& address) {
  if (auto url = NSURL::URLWithString(address)) UIApplication::sharedApplication().openURL(*url);
}
}  // namespace

}  // namespace zephlo::settings

using namespace zephlo::settings;

void ZPPreferenceController::openTwitter(const platform::id&) {
  const bool tablet = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  auto sheet = UIAlertController::alertControllerWithTitle(localized(*this, "Follow on tavrin"), "",
                                                           UIAlertControllerStyleActionSheet);
  // Stays empty when there is no bundle or the entry is not a string. The browser action is still
  // offered then, and passes the empty host on to webProfileAddress.
  std::string webHost;
  if (auto b = bundle()) {
    auto v = b->objectForInfoDictionaryKey(kSocialWebHostKey);
    if (v.isString()) webHost = v.asString();
  }
  std::weak_ptr<ZPPreferenceController> weakSelf =
      std::static_pointer_cast<ZPPreferenceController>(self());

  // Both probes run before the first action is added. chooserActions decides which entries appear
  // and in what order; the switch only gives each its title and handler.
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
              // The cast applies to the product, so a fractional delay would survive: 0.5 would
              // give 500,000,000 nanoseconds. If the pane has been destroyed when the block runs,
              // the lock yields null and nothing opens.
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
      // A direction of 0 permits no arrow, so the sheet appears at the anchor rectangle without
      // pointing to it.
      popover->setPermittedArrowDirections(0);
    }
  }
  presentViewController(sheet, true, nullptr);
}

// Needs an http or https address, since SFSafariViewController raises an exception for other
// schemes. The null test covers only text that does not parse.
void ZPPreferenceController::openURLInBrowser(const std::string& address) {
  auto url = NSURL::URLWithString(address);
  if (!url) return;
  presentViewController(SFSafariViewController::withURL(*url, false), true, nullptr);
}
