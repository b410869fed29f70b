// The root settings pane: the principal class of ZephloSettings.bundle.
//
// It lists the main options (27 rows from platform version 1443.0 on, 26 below), links to the
// other panes, offers "Test the notification", "Reset Settings" and "Follow on Twitter", and
// shows a header with the product name above its first row. It is the one pane that follows
// changes made elsewhere: on every change signal it rebuilds its rows, so that every value is
// read from the file again. Main thread only.
#pragma once

#include <memory>
#include <mutex>

#include "platform/notify/DarwinNotifyCenter.h"
#include "platform/preferencesframework/PSListController.h"
#include "platform/uikit/UILabel.h"

class ZPPreferenceController : public PSListController {
  PLATFORM_OBJC_CLASS(ZPPreferenceController)
 public:
  bool init() override;

  std::shared_ptr<const PSSpecifierList> specifiers() override;
  platform::Value readPreferenceValue(const std::shared_ptr<PSSpecifier>& specifier) override;
  void setPreferenceValue(const platform::Value& value,
                          const std::shared_ptr<PSSpecifier>& specifier) override;
  void _returnKeyPressed(const platform::id& notification) override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void _unloadBundleControllers() override;

  // In-process "reloadPrefs": rebuild the rows.
  void reloadPrefs(const platform::id& notification);
  void openWifi();
  void testBanner();
  void resetSettings();
  // The maker link chooser (its decisions in MakerLinkChooser.h).
  void openTwitter(const platform::id& specifier);
  void openURLInBrowser(const std::string& address);

  // The header behind the table's rows (atomic, as the property is declared).
  std::shared_ptr<UIView> bannerView() const;
  void setBannerView(std::shared_ptr<UIView> view);
  const std::shared_ptr<UILabel>& bannerTitle() const { return bannerTitle_; }
  const std::shared_ptr<UILabel>& footerLabel() const { return footerLabel_; }

 private:
  void buildHeader();

  mutable std::mutex bannerMutex_;
  std::shared_ptr<UIView> bannerView_;
  std::shared_ptr<UILabel> bannerTitle_;
  std::shared_ptr<UILabel> footerLabel_;
};

// The Darwin observer of the change signal: posts the in-process "reloadPrefs".
void reloadPrefsCallBack(CFNotificationCenterRef center, void* observer, std::string_view name,
                         const void* object, const platform::Dictionary* userInfo);
