// The maker link chooser's decisions, apart from the platform: which actions the sheet offers,
// the addresses they open, and where the sheet's popover sits on a tablet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/Geometry.h"

namespace zephlo::settings {

inline constexpr std::string_view kMakerHandle = "tavrin";
inline constexpr double kBrowserDelaySeconds = 0.8;
// The Info.plist key of the social service's web host ("host" or "host:port").
inline constexpr std::string_view kSocialWebHostKey = "ZPSocialWebHost";

enum class ChooserAction { Tweetbot, Twitter, Browser, Cancel };

// In order: Tweetbot and Twitter when their probes open, Browser always, Cancel on a phone.
std::vector<ChooserAction> chooserActions(bool canOpenTweetbot, bool canOpenTwitter, bool isTablet);

std::string tweetbotAddress();                            // tweetbot:///user_profile/tavrin
std::string twitterAddress();                             // twitter://user?screen_name=tavrin
std::string webProfileAddress(std::string_view webHost);  // https://<host>/tavrin

// The popover anchor: 120 x 50 at the bottom middle of the pane's view.
CGRect popoverAnchor(CGRect paneViewFrame);

}  // namespace zephlo::settings
