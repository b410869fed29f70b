// Plays the Settings app: a key window, the settings bundle loaded from the device as the
// Settings list's "Zephlo X" entry names it, and panes opened and shown as the app would (view
// loaded, appearance hooks in their order), rows filled through their getters.
//
// It never calls a pane's code by name: it knows only the platform's classes (PSListController,
// PSSpecifier) and what the bundle and its rows say.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Value.h"
#include "platform/preferencesframework/PSListController.h"
#include "platform/uikit/UIWindow.h"

namespace zephlo::host {

using platform::Error;
using platform::Expected;

// A row as a person reads it: what `zephlo settings rows` prints and the page of `zephlo sim`
// shows, read from the row once, here.
struct RowView {
  // A slider's range and how it shows, as the row gives them.
  struct Slider {
    platform::Value min;
    platform::Value max;
    platform::Value segmentCount;
    platform::Value showValue;
  };

  std::string kind;  // group, switch, textField, link, button, slider, segment, or "cell N"
  std::string label;
  std::string key;
  std::optional<platform::Value> value;  // through the getter, for rows that store a value
  platform::Value defaultValue;
  std::string subtitle;
  std::string footer;
  std::string cellClass;
  std::string detail;  // the pane a link opens (its class)
  std::string action;
  // A choice's titles and the values they stand for, in the same order.
  std::vector<std::string> titles;
  std::vector<platform::Value> values;
  std::optional<Slider> slider;
  std::shared_ptr<PSSpecifier> specifier;
};

class SettingsApp {
 public:
  SettingsApp();
  ~SettingsApp();

  // Loads the bundle and shows the root pane. An Error, its reason the text to show, when it
  // can't; so for the other openings.
  Expected<void> openRoot();
  // Opens a pane by its short name (root, white, black, wifi, bluetooth, history), following
  // the links of the panes before it.
  Expected<void> openPane(const std::string& name);
  // Goes back one pane (appearance hooks in their order). Back from the root pane leaves the
  // bundle's panes: the root is told to unload them. Returns false when nothing is open.
  bool pop();
  size_t depth() const { return stack_.size(); }

  // Follows a link row: makes its pane and shows it.
  Expected<void> openLink(const std::shared_ptr<PSSpecifier>& row);
  // The list pane on top; nullptr when the top controller is not a list (the history viewer).
  std::shared_ptr<PSListController> pane() const {
    return std::dynamic_pointer_cast<PSListController>(top());
  }
  std::shared_ptr<UIViewController> top() const { return stack_.empty() ? nullptr : stack_.back(); }
  const std::shared_ptr<UIWindow>& window() const { return window_; }

  std::vector<RowView> rows();
  // Makes a change to the pane on top (a setter called) and runs what it set off: its change
  // signal's delivery, a pane's rebuild. Whether the pane rebuilt its rows.
  bool changeAndWaitForRebuild(const std::function<void()>& change);
  // Runs the loop until no delayed work is left (bounded).
  void drainDelayedWork();

  // Whether a text shown by the pane is `typed`, given as shown or as its English original.
  bool matchesShown(const std::string& shown, const std::string& typed) const;

  static std::vector<std::string> paneNames();
  // The short name of the pane a controller is (root, white, ...), or its class name.
  static std::string paneNameOf(const UIViewController& controller);

 private:
  void push(const std::shared_ptr<UIViewController>& controller);

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<NSBundle> bundle_;
  std::vector<std::shared_ptr<UIViewController>> stack_;
};

std::string rowKind(const PSSpecifier& row);

}  // namespace zephlo::host
