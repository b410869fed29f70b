// Every kind of effect a host shows: what the platform did that a person driving a host wants to
// see (a signal posted, a file written or removed, a URL opened, an alert presented, ...), and
// what the hosts themselves report the same way (a choice made, a pane's rows rebuilt, a signal
// that arrived, the service stand-in's actions). One struct a kind, with typed fields; `kKind` is
// the kind's name in the --json lines. Paths are device paths. Effects.h reports them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
namespace effect {

// --- Reported by the platform

// A Darwin notification posted, or not for `error`.
struct SignalPosted {
  static constexpr std::string_view kKind = "signal-posted";
  std::string name;
  bool ok = true;
  std::string error;
};

// A file written whole (or read, changed and written), or not for `error`.
struct FileWritten {
  static constexpr std::string_view kKind = "file-written";
  std::string path;
  bool ok = true;
  std::string error;
};

// A file removed; `missing`: it was not there, so nothing was removed and nothing failed.
struct FileRemoved {
  static constexpr std::string_view kKind = "file-removed";
  std::string path;
  bool ok = true;
  bool missing = false;
  std::string error;
};

// A file that is there but could not be read: what was made of it came from defaults.
struct FileReadFailed {
  static constexpr std::string_view kKind = "file-read";
  std::string path;
  std::string error;
};

// openURL:, and whether an app takes the URL.
struct UrlOpened {
  static constexpr std::string_view kKind = "url-opened";
  std::string url;
  bool opened = false;
};

// A view controller presented that is not an alert; the in-app browser gives its URL and
// whether it enters reader mode.
struct ControllerPresented {
  static constexpr std::string_view kKind = "presented";
  std::string controller;  // its class
  std::optional<std::string> url;
  std::optional<bool> reader;
};

// An alert or an action sheet presented.
struct AlertPresented {
  static constexpr std::string_view kKind = "alert";
  struct Action {
    std::string title;
    std::string style;  // "default", "cancel", "destructive"
  };
  struct Popover {
    double x = 0, y = 0, width = 0, height = 0;
    std::int64_t arrows = 0;
  };
  std::string style;  // "alert" or "actionSheet"
  std::string title;
  std::string message;  // empty: none
  std::vector<Action> actions;
  std::optional<std::string> preferred;  // the preferred action's title
  std::optional<Popover> popover;        // on a tablet, an action sheet's anchor
};

// The pasteboard given one item.
struct PasteboardSet {
  static constexpr std::string_view kKind = "pasteboard";
  std::string type;
  std::string value;
};

// The window's tint set to a colour (red, green, blue, alpha), or cleared.
struct WindowTinted {
  static constexpr std::string_view kKind = "window-tint";
  std::optional<std::array<double, 4>> color;
};

// Control Center told to redraw the tile.
struct TileRefreshed {
  static constexpr std::string_view kKind = "tile-refreshed";
  bool selected = false;
};

// Flipswitch told that a switch's state changed; its state, when a data source gives one.
struct SwitchRefreshed {
  static constexpr std::string_view kKind = "switch-refreshed";
  std::string identifier;
  std::optional<std::int64_t> state;
};

// --- Reported by the hosts

// The user chose an action of what was presented.
struct ActionChosen {
  static constexpr std::string_view kKind = "action-chosen";
  std::string title;
};

// A pane rebuilt its rows after its own change signal came back.
struct RowsReloaded {
  static constexpr std::string_view kKind = "rows-reloaded";
  std::string pane;
};

// A link row's pane pushed.
struct PaneOpened {
  static constexpr std::string_view kKind = "pane-opened";
  std::string controller;
};

// Return pressed in a text field ended editing (the keyboard hidden).
struct EditingEnded {
  static constexpr std::string_view kKind = "editing-ended";
};

// A signal that arrived at an observer of the host's.
struct SignalArrived {
  static constexpr std::string_view kKind = "signal";
  std::string name;
};

// What the service stand-in did on an event: its fields (the kind of action as "action") and
// its lines, as the stand-in tells them; a host that shows text shows the lines.
struct ServiceActed {
  static constexpr std::string_view kKind = "service";
  Dictionary fields;
  std::vector<std::string> lines;
};

}  // namespace effect

using Effect = std::variant<effect::SignalPosted, effect::FileWritten, effect::FileRemoved,
                            effect::FileReadFailed, effect::UrlOpened, effect::ControllerPresented,
                            effect::AlertPresented, effect::PasteboardSet, effect::WindowTinted,
                            effect::TileRefreshed, effect::SwitchRefreshed, effect::ActionChosen,
                            effect::RowsReloaded, effect::PaneOpened, effect::EditingEnded,
                            effect::SignalArrived, effect::ServiceActed>;

// "signal-posted", "file-written", ...
inline std::string_view kindOf(const Effect& effect) {
  return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kKind; }, effect);
}

}  // namespace platform
