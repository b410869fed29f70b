// What the page shows of the phone's screen, as the session's state gives it: the pane on top
// (its navigation bar, its header, its rows in sections: the rows SettingsApp reads, the same
// `zephlo settings rows` prints), the history viewer's lines, what is presented over the pane,
// and the modal that keeps every other action on the phone waiting.
#pragma once

#include <memory>
#include <optional>

#include "hosts/zephlo/SettingsApp.h"
#include "hosts/zephlo/sim/SimSession.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"

namespace zephlo::host {

// The screen: home when no pane is open.
SimJson screenJson(SettingsApp& app);
// An alert or the in-app browser presented over the pane on top; null when none is.
SimJson presentedJson(const SettingsApp& app);
// The modal shown on the phone (an alert, a sheet, a popover, the in-app browser): what answers
// it and why every other action on the phone waits; null when none is up.
SimJson modalJson(const SettingsApp& app);

// A colour as the page draws it; null for none.
SimJson colorJson(const std::optional<UIColor>& c);
// The page's URL of an image of the device (under /device); null for none.
SimJson imageJson(const std::shared_ptr<UIImage>& image);

}  // namespace zephlo::host
