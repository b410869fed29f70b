// The device behind `zephlo sim`: the Settings app, the tile, the switch and the listener,
// loaded once, and a log of what happens on the device root (signals from any process, URLs
// opened, the pasteboard, what the service stand-in does). state() describes everything the page
// shows; act() does what the page asks. Main thread only (the server hands every request here).
//
// Every observed signal and every service event the page asks for goes to the stand-in of the
// Zephlo service (servicestandin/), which reads the files afresh each time; the session keeps
// only the last of each thing it showed (banner, lock screen, Wi-Fi list, alert) for the page.
//
// The session is live while the device root is at its path. When the root goes (removed, or
// moved away) it says so and refuses actions; when a directory is there again (made anew, or
// by a command that installs the device) it installs the device there, takes it as the root,
// observes the signals and watches the files anew, and is live again.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/SettingsApp.h"
#include "platform/base/UniqueFd.h"
#include "platform/controlcenter/CCUIToggleModule.h"
#include "platform/flipswitch/FSSwitchDataSource.h"
#include "platform/notify/DarwinNotifyCenter.h"
#include "platform/notify/PathWatch.h"
#include "servicestandin/ServiceDecisions.h"

namespace zephlo::host {

using SimJson = nlohmann::ordered_json;

// An action the page asked for that can't be done; the server answers with the reason and the
// status (400; 409 for an action a modal shown on the phone blocks). Thrown from the depth of an
// action to the server's handler, the one place that answers.
struct SimError : std::exception {
  explicit SimError(std::string text, int code = 400) : message(std::move(text)), status(code) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
  int status;
};

class SimSession {
 public:
  // The device must be open (openDeviceFor). `onChange` runs on the main thread whenever the
  // log grows or a shared file changes.
  SimSession(GlobalOptions options, std::function<void(std::uint64_t seq)> onChange);
  ~SimSession();

  SimJson state();
  // Does the action, or throws SimError with why not. The answer's state is asked for apart,
  // in a later turn of the main loop: see PageRoutes::act.
  void act(const nlohmann::json& action);
  std::uint64_t seq() const { return seq_; }

 private:
  struct Actions;

  void log(std::string kind, std::string text);
  void observeSignals();
  void watchFiles();
  void unwatchFiles();
  void rootGone();
  void rootBack();
  void rebuildApp();
  SimJson deviceJson(const platform::Dictionary& state);
  SimJson filesJson();
  std::shared_ptr<PSSpecifier> rowById(long id);
  void applyDevice(const nlohmann::json& action);
  void serviceStep(const servicestandin::Event& event, std::string what);
  SimJson serviceJson(const platform::Dictionary& state);

  GlobalOptions options_;
  std::function<void(std::uint64_t)> onChange_;
  std::unique_ptr<SettingsApp> app_;
  std::shared_ptr<CCUIToggleModule> tile_;
  FSSwitchDataSource* switch_ = nullptr;
  std::string switchId_;
  std::deque<SimJson> log_;
  std::uint64_t seq_ = 0;
  // The stand-in's last banner, lock screen, Wi-Fi list and alert, each with the `seq` of the
  // log line that told of it, and what its last step did.
  std::optional<SimJson> banner_;
  std::optional<SimJson> lockScreen_;
  std::optional<SimJson> wifiList_;
  std::optional<SimJson> alert_;
  std::optional<SimJson> lastStep_;
  std::optional<std::string> pasteboard_;
  std::optional<UIColor> windowTint_;
  platform::UniqueFd inotify_;
  int rootWatchDescriptor_ = -1;  // the root itself, for device.plist
  std::uint64_t inotifySource_ = 0;
  std::vector<std::pair<std::string, platform::NotifyObservation>> observers_;
  std::unique_ptr<platform::PathWatch> rootWatch_;
  std::string notLive_;  // why the page is not live; empty while it is
};

}  // namespace zephlo::host
