#include "ZephloSettings/MakerLinkChooser.h"

namespace zephlo::settings {

std::vector<ChooserAction> chooserActions(bool canOpenTweetbot, bool canOpenTwitter,
                                          bool isTablet) {
  std::vector<ChooserAction> actions;
  if (canOpenTweetbot) actions.push_back(ChooserAction::Tweetbot);
  if (canOpenTwitter) actions.push_back(ChooserAction::Twitter);
  actions.push_back(ChooserAction::Browser);
  if (!isTablet) actions.push_back(ChooserAction::Cancel);
  return actions;
}

std::string tweetbotAddress() { return "tweetbot:///user_profile/" + std::string(kMakerHandle); }
std::string twitterAddress() { return "twitter://user?screen_name=" + std::string(kMakerHandle); }
std::string webProfileAddress(std::string_view webHost) {
  return "https://" + std::string(webHost) + "/" + std::string(kMakerHandle);
}

CGRect popoverAnchor(CGRect frame) {
  return CGRectMake(CGRectGetMidX(frame) - 60, frame.size.height - 50, 120, 50);
}

}  // namespace zephlo::settings
