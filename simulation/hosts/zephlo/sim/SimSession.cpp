#include "hosts/zephlo/sim/SimSession.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "hosts/zephlo/Device.h"
#include "hosts/zephlo/DeviceState.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/QuickControls.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/base/RootedPath.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/notify/DarwinNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/safari/SFSafariViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITableViewCell.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/RowInput.h"
#include "prefcontract/SignalNames.h"
#include "servicestandin/ServiceActionText.h"
#include "servicestandin/ServiceDeviceState.h"
#include "servicestandin/ServiceStandIn.h"

namespace zephlo::host {
namespace {

namespace ss = servicestandin;

constexpr size_t kLogLimit = 200;
// The device's state file in the root, as DeviceState.cpp names it.
constexpr std::string_view kDeviceStateFileName = "device.plist";

SimJson color(const std::optional<UIColor>& c) { return c ? toJson(c->asValue()) : SimJson(); }

SimJson imageUrl(const std::shared_ptr<UIImage>& image) {
  return image && !image->path().empty() ? SimJson("/device" + image->path()) : SimJson();
}

// A file's text as the page shows it; nullopt when there is no file. One read resolved in the
// root: a failure to read is said, never shown as a missing file.
std::optional<std::string> fileText(std::string_view devicePath) {
  auto bytes = platform::readWholeFile(platform::devicePath(devicePath));
  if (!bytes) {
    if (bytes.error().code == ENOENT) return std::nullopt;
    return "(cannot be read: " + bytes.error().reason + ")";
  }
  if (bytes->starts_with("bplist")) {
    // Shown as XML, as a person reads it; the file itself stays binary.
    auto value = platform::parsePropertyList(*bytes);
    return value ? "<!-- binary property list, shown as XML -->\n" + platform::serializeXml(*value)
                 : "(unreadable binary property list)";
  }
  return *bytes;
}

double now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

SimJson networkJson(const ss::Network& n) {
  return {{"name", n.name}, {"rssi", n.rssi}, {"security", n.security}, {"mac", n.mac}};
}

// The log's kind for an action: the banner and the Wi-Fi request keep kinds of their own, which
// the page's banner and request list follow.
const char* logKindOf(std::string_view action) {
  if (action == "banner") return "banner";
  if (action == "open-wifi") return "wifi";
  return "service";
}

}  // namespace

SimSession::SimSession(GlobalOptions options, std::function<void(std::uint64_t)> onChange)
    : options_(std::move(options)), onChange_(std::move(onChange)) {
  platform::setEffectSink([this](const platform::Effect& e) {
    auto text = [&](const char* key) {
      const platform::Value* v = platform::find(e.fields, key);
      return v && v->isString() ? v->asString() : std::string();
    };
    if (e.kind == "url-opened") log("url", text("url"));
    if (e.kind == "pasteboard") {
      pasteboard_ = text("value");
      log("pasteboard", text("value"));
    }
    // Delayed work (the browser 0.8 s after its choice, the window tint 0.5 s after a pane
    // loads) changes what the page shows with no request in flight: tell the page.
    if (e.kind == "presented")
      log("effect",
          "showed " + text("controller") + (text("url").empty() ? "" : " on " + text("url")));
    if (e.kind == "window-tint" && onChange_) onChange_(++seq_);
    // A post or a removal that failed is told to the page; the session goes on.
    if (const platform::Value* ok = platform::find(e.fields, "ok");
        ok && *ok == platform::Value(false) &&
        (e.kind == "signal-posted" || e.kind == "file-removed")) {
      log("error", (e.kind == "signal-posted" ? "not posted " + text("name")
                                              : "could not remove " + text("path")) +
                       ": " + text("error"));
    }
  });
  observeSignals();
  watchFiles();
  app_ = std::make_unique<SettingsApp>();
  tile_ = loadTileModule();
  switch_ = &loadSwitchSource(switchId_);
  rootWatch_ = std::make_unique<platform::PathWatch>(
      platform::deviceRoot(), [this](bool present) { present ? rootBack() : rootGone(); });
  if (auto watching = rootWatch_->watching(); !watching) log("error", watching.error().message());
}

void SimSession::observeSignals() {
  auto& center = platform::darwinNotifyCenter();
  for (auto name : kAllSignals) {
    auto observation = center.observe(name, [this](std::string_view posted) {
      log("signal", std::string(posted));
      // The service observes the same four signals: what it does follows the signal in the log.
      serviceStep(ss::event::Signal{std::string(posted)}, "signal " + std::string(posted));
    });
    // The live panel shows only what arrives: a signal it cannot observe is said there.
    if (auto error = observation.registrationError(); !error.empty()) {
      log("error", "cannot observe " + std::string(name) + ": " + error);
    }
    observers_.emplace_back(std::string(name), std::move(observation));
  }
  center.setLossHandler([this](std::string_view name, const platform::Error& error) {
    // The root gone is one thing to say, not one per signal.
    if (!platform::deviceRootInPlace()) return rootGone();
    log("error", "stopped observing " + std::string(name) + ": " + error.message());
  });
}

SimSession::~SimSession() {
  rootWatch_.reset();
  platform::setEffectSink(nullptr);
  platform::darwinNotifyCenter().setLossHandler(nullptr);
  observers_.clear();  // their callbacks hold this session
  onChange_ = nullptr;
  unwatchFiles();
}

void SimSession::rootGone() {
  if (!notLive_.empty()) return;
  notLive_ = "the device root " + platform::deviceRoot().string() + " is gone";
  // What is left of it (moved elsewhere) is no longer the device.
  unwatchFiles();
  log("error", notLive_ + ": the page is not live until it is back");
}

void SimSession::rootBack() {
  // Replaced before anything noticed it was gone: gone first, for the log.
  rootGone();
  const std::string root = platform::deviceRoot().string();
  if (!platform::reopenDeviceRoot()) {
    // Gone again already: its going is the next event.
    notLive_ = "the device root " + root + " is gone";
    return;
  }
  // As a command does on a root it opens: the device installed where it is missing.
  if (auto installed = installDeliverables(platform::deviceRoot()); !installed) {
    notLive_ = "the device root " + root + " is back but unusable: " + installed.error().reason;
    log("error", notLive_);
    return;
  }
  auto& center = platform::darwinNotifyCenter();
  center.reopenRoot();
  for (const auto& [name, observation] : observers_) {
    if (auto error = observation.registrationError(); !error.empty()) {
      log("error", "cannot observe " + name + ": " + error);
    }
  }
  unwatchFiles();
  watchFiles();
  // The device may be another one now: its state as the files there give it.
  applyDeviceState(loadDeviceState(currentRoot()));
  rebuildApp();
  notLive_.clear();
  log("effect", "the device root " + root + " is back: the page is live");
}

void SimSession::log(std::string kind, std::string text) {
  log_.push_back(SimJson{
      {"seq", ++seq_}, {"time", now()}, {"kind", std::move(kind)}, {"text", std::move(text)}});
  while (log_.size() > kLogLimit) log_.pop_front();
  if (onChange_) onChange_(seq_);
}

void SimSession::watchFiles() {
  // The shared files' directory, made and watched through a descriptor opened in the root: a
  // symlink on the way never leads outside it, and a root of any length is watched.
  auto preferences =
      platform::openParentUnderRoot(platform::devicePath(kPreferenceDomainPath), true);
  inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_) return;
  constexpr std::uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE;
  if (preferences) {
    ::inotify_add_watch(inotify_.get(),
                        platform::descriptorPath(preferences->directory.get()).c_str(), kChanges);
  }
  // The device's state (device.plist) sits in the root among everything else: only its own name
  // counts there, so that another command's `zephlo service join` shows on the page.
  rootWatchDescriptor_ = ::inotify_add_watch(
      inotify_.get(), platform::descriptorPath(platform::deviceRootDescriptor()).c_str(), kChanges);
  inotifySource_ = platform::RunLoop::main().addReadSource(inotify_.get(), [this] {
    alignas(inotify_event) char buf[4096];
    bool any = false;
    ssize_t n;
    while ((n = ::read(inotify_.get(), buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->wd != rootWatchDescriptor_ ||
            (e->len > 0 && std::string_view(e->name) == kDeviceStateFileName))
          any = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (any && onChange_) onChange_(++seq_);
  });
}

void SimSession::unwatchFiles() {
  if (inotifySource_) platform::RunLoop::main().removeSource(inotifySource_);
  inotifySource_ = 0;
  inotify_.reset();
  rootWatchDescriptor_ = -1;
}

SimJson SimSession::deviceJson(const platform::Dictionary& state) {
  auto get = [&](const char* k) { return toJson(*platform::find(state, k)); };
  const auto prefs = platform::readDictionary(kOrganizerPreferencesPath);
  const platform::Value* show = platform::find(prefs, "ShowTweaks");
  const platform::Value* name = platform::find(prefs, "TweaksName");
  return {{"platformVersion", get(kStateCoreFoundationVersion)},
          {"idiom", get(kStateIdiom)},
          {"style", get(kStateInterfaceStyle)},
          {"language", get(kStateLanguage)},
          {"installedURLSchemes", get(kStateInstalledURLSchemes)},
          {"pairedBluetoothDevices", get(kStatePairedBluetoothDevices)},
          {"organizer",
           {{"library", NSFileManager::defaultManager().fileExistsAtPath(kOrganizerLibraryPath)},
            {"showTweaks", show ? toJson(*show) : SimJson()},
            {"tweaksName", name ? toJson(*name) : SimJson()}}}};
}

SimJson SimSession::screenJson() {
  auto top = app_->top();
  if (!top) return {{"kind", "home"}, {"pane", nullptr}, {"depth", 0}};
  SimJson screen{
      {"kind", "list"}, {"pane", SettingsApp::paneNameOf(*top)}, {"depth", app_->depth()}};
  auto& nav = top->navigationItem();
  screen["title"] = nav.title().empty() ? SimJson() : SimJson(nav.title());
  auto logo = std::dynamic_pointer_cast<UIImageView>(nav.titleView());
  screen["titleImage"] = logo ? imageUrl(logo->image()) : SimJson();
  if (auto right = nav.rightBarButtonItem()) {
    screen["rightButton"] = right->systemItem() == UIBarButtonSystemItemTrash
                                ? SimJson{{"systemItem", "trash"}}
                                : SimJson{{"title", right->title()}};
  } else {
    screen["rightButton"] = nullptr;
  }
  screen["switchOnTint"] = color(UISwitch::onTintColorInside(top->objcClass()));

  auto pane = app_->pane();
  if (!pane) {
    screen["kind"] = "history";
    auto table = std::dynamic_pointer_cast<UITableView>(top->view());
    SimJson lines = SimJson::array();
    for (long i = 0; table && i < table->numberOfRows(0); ++i) {
      auto cell = table->cellForRow({0, i});
      lines.push_back(cell->textLabel()->text());
      table->enqueueReusableCell(cell);
    }
    screen["lines"] = lines;
    screen["sections"] = SimJson::array();
    screen["header"] = nullptr;
    return screen;
  }

  // The header: a view behind the table's rows holding two labels.
  screen["header"] = nullptr;
  if (auto table = pane->table()) {
    for (const auto& sub : table->subviews()) {
      if (sub->frame().origin.y >= 0 || sub->subviews().size() != 2) continue;
      auto title = std::dynamic_pointer_cast<UILabel>(sub->subviews()[0]);
      auto byline = std::dynamic_pointer_cast<UILabel>(sub->subviews()[1]);
      if (!title || !byline) continue;
      double titleY = 0, bylineY = 0;
      for (const auto& c : sub->constraints()) {
        if (c.firstAttribute != NSLayoutAttributeCenterY) continue;
        if (c.firstItem.lock() == title) titleY = c.constant;
        if (c.firstItem.lock() == byline) bylineY = c.constant;
      }
      screen["header"] = {{"title", title->text()},
                          {"byline", byline->text()},
                          {"titleColor", color(title->textColor())},
                          {"bylineColor", color(byline->textColor())},
                          {"titleFont", title->font().fontName},
                          {"titleSize", title->font().pointSize},
                          {"bylineFont", byline->font().fontName},
                          {"bylineSize", byline->font().pointSize},
                          {"height", sub->frame().size.height},
                          {"titleCenterY", titleY},
                          {"bylineCenterY", bylineY},
                          {"visible", table->contentInset().top}};
      break;
    }
  }

  SimJson sections = SimJson::array();
  const auto& list = *pane->specifiers();
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& s = list[i];
    if (s->cellType() == PSGroupCell || sections.empty()) {
      SimJson section{{"header", nullptr}, {"footer", nullptr}, {"rows", SimJson::array()}};
      if (s->cellType() == PSGroupCell) {
        if (!s->name().empty()) section["header"] = s->name();
        if (auto f = s->textProperty("footerText"); !f.empty()) section["footer"] = f;
      }
      sections.push_back(section);
      if (s->cellType() == PSGroupCell) continue;
    }
    SimJson row{{"id", i}, {"kind", rowKind(*s)}, {"label", s->name()}};
    const std::string key = s->textProperty("key");
    row["key"] = key.empty() ? SimJson() : SimJson(key);
    row["value"] = s->getter().empty() ? SimJson() : toJson(pane->valueForSpecifier(s));
    row["default"] = toJson(s->valueForProperty("default"));
    std::string subtitle = s->textProperty("cellSubtitleText");
    if (subtitle.empty()) subtitle = s->textProperty("subtitle");
    row["subtitle"] = subtitle.empty() ? SimJson() : SimJson(subtitle);
    auto* cls = s->classProperty("cellClass");
    row["cellClass"] = cls ? SimJson(cls->name()) : SimJson();
    row["detail"] =
        s->detailControllerClass() ? SimJson(s->detailControllerClass()->name()) : SimJson();
    if (!s->titles().empty()) {
      row["titles"] = s->titles();
      SimJson values = SimJson::array();
      for (const auto& v : s->values()) values.push_back(toJson(v));
      row["values"] = values;
    }
    if (s->cellType() == PSSliderCell) {
      row["min"] = toJson(s->valueForProperty("min"));
      row["max"] = toJson(s->valueForProperty("max"));
      row["segmentCount"] = toJson(s->valueForProperty("segmentCount"));
      row["showValue"] = toJson(s->valueForProperty("showValue"));
    }
    if (s->cellType() == PSEditTextCell) {
      // The clear button of the field in the cell the table gets from the pane.
      long mode = UITextFieldViewModeNever;
      auto table = pane->table();
      auto path = pane->indexPathForSpecifier(s);
      if (auto cell = table && path
                          ? std::dynamic_pointer_cast<PSEditableTableCell>(table->cellForRow(*path))
                          : nullptr;
          cell && cell->textField()) {
        mode = cell->textField()->clearButtonMode();
      }
      row["clearButtonMode"] = mode;
    }
    if (s->cellType() == PSButtonCell) {
      // What the row's cell shows, laid out as the table would.
      if (auto cell = pane->cellForSpecifier(s)) {
        cell->layoutIfNeeded();
        row["textColor"] = color(cell->textLabel()->textColor());
        row["detailColor"] =
            cell->detailTextLabel() ? color(cell->detailTextLabel()->textColor()) : SimJson();
        row["icon"] = imageUrl(cell->imageView()->image());
        auto accessory = std::dynamic_pointer_cast<UIImageView>(cell->accessoryView());
        row["accessoryImage"] = accessory ? imageUrl(accessory->image()) : SimJson();
      }
    }
    sections.back()["rows"].push_back(row);
  }
  screen["sections"] = sections;
  return screen;
}

SimJson SimSession::presentedJson() {
  auto top = app_->top();
  auto presented = top ? top->presentedViewController() : nullptr;
  if (auto alert = std::dynamic_pointer_cast<UIAlertController>(presented)) {
    SimJson j{{"kind", "alert"}};
    for (const auto& [k, v] : alert->describe()) j[k] = toJson(v);
    return j;
  }
  if (auto browser = std::dynamic_pointer_cast<SFSafariViewController>(presented)) {
    return {{"kind", "browser"},
            {"url", browser->url().absoluteString},
            {"reader", browser->entersReaderIfAvailable()}};
  }
  return nullptr;
}

SimJson SimSession::modalJson() {
  auto top = app_->top();
  auto presented = top ? top->presentedViewController() : nullptr;
  if (auto alert = std::dynamic_pointer_cast<UIAlertController>(presented)) {
    const bool sheet = alert->preferredStyle() == UIAlertControllerStyleActionSheet;
    const bool popover = alert->popover().has_value();
    std::string titles;
    for (const auto& a : alert->actions())
      titles += (titles.empty() ? "\"" : ", \"") + a->title() + "\"";
    const std::string kind = popover ? "popover" : sheet ? "actionSheet" : "alert";
    const std::string named = alert->title().empty() ? "" : " \"" + alert->title() + "\"";
    // A popover also goes when the screen outside it is tapped (dismissBrowser).
    SimJson answers =
        popover ? SimJson::array({"choose", "dismissBrowser"}) : SimJson::array({"choose"});
    return {{"kind", kind},
            {"answers", answers},
            {"reason", "the " + std::string(sheet ? "action sheet" : "alert") + named +
                           " is shown: answer it first (choose " + titles + ")"}};
  }
  if (std::dynamic_pointer_cast<SFSafariViewController>(presented)) {
    return {{"kind", "browser"},
            {"answers", SimJson::array({"dismissBrowser"})},
            {"reason", "the in-app browser is shown: close it first (dismissBrowser)"}};
  }
  return nullptr;
}

SimJson SimSession::filesJson() {
  auto text = [](std::string_view p) {
    auto t = fileText(p);
    return t ? SimJson(std::move(*t)) : SimJson();
  };
  return {{"domain", text(kPreferenceDomainPath)},
          {"bluetooth", text(kBluetoothTrustListPath)},
          {"history", text(kHistoryLogPath)}};
}

SimJson SimSession::state() {
  const bool selected = tile_->isSelected();  // the host asks when it draws the tile
  auto glyph = tile_->iconGlyph();
  const auto device = loadDeviceState(currentRoot());
  SimJson logJson = SimJson::array();
  for (const auto& entry : log_) logJson.push_back(entry);
  SimJson screen = screenJson();
  screen["modal"] = modalJson();
  return {
      {"device", deviceJson(device)},
      {"screen", std::move(screen)},
      {"presented", presentedJson()},
      {"windowTint", color(app_->window()->tintColor())},
      {"tile",
       {{"selected", selected},
        {"glyph", imageUrl(glyph)},
        {"selectedColor", color(tile_->selectedColor())}}},
      {"switch", {{"state", switch_->stateForSwitchIdentifier(switchId_)}}},
      {"files", filesJson()},
      {"log", logJson},
      {"pasteboard", pasteboard_ ? SimJson(*pasteboard_) : SimJson()},
      {"service", serviceJson(device)},
      {"live",
       {{"ok", notLive_.empty()}, {"reason", notLive_.empty() ? SimJson() : SimJson(notLive_)}}}};
}

// The service's side of the device as device.plist gives it (another command may have changed
// it), with what the stand-in last showed.
SimJson SimSession::serviceJson(const platform::Dictionary& state) {
  const ss::DeviceSnapshot d = ss::snapshotOf(state);
  SimJson inRange = SimJson::array();
  for (const auto& n : d.networksInRange) inRange.push_back(networkJson(n));
  auto last = [](const std::optional<SimJson>& j) { return j ? *j : SimJson(); };
  return {{"device",
           {{"wifiOn", d.wifiOn},
            {"cellularData", d.cellularData},
            {"cellularOffByService", d.cellularOffByService},
            {"joined", d.joined ? networkJson(*d.joined) : SimJson()},
            {"networksInRange", inRange},
            {"knownNetworks", d.knownNetworks},
            {"connectedBluetooth", d.connectedBluetooth}}},
          {"banner", last(banner_)},
          {"lockScreen", last(lockScreen_)},
          {"wifiList", last(wifiList_)},
          {"alert", last(alert_)},
          {"lastStep", last(lastStep_)}};
}

// One event through the stand-in: each action one log line (a Wi-Fi list one line a network),
// and what the page shows of it kept with that line's `seq`.
void SimSession::serviceStep(const ss::Event& event, std::string what) {
  const auto step = ss::handleServiceEvent(
      event, [](const auto& change) { return updateDeviceState(currentRoot(), change); });
  SimJson actions = SimJson::array();
  for (const auto& a : step.actions) {
    SimJson fields = toJson(ss::actionFields(a));
    const std::string kind = fields["action"].get<std::string>();
    std::string text;
    for (const auto& line : ss::actionLines(a)) text += (text.empty() ? "" : "\n") + line;
    log(logKindOf(kind), std::move(text));
    SimJson shown = fields;
    shown["seq"] = seq_;
    if (kind == "banner") banner_ = shown;
    if (kind == "passcode") lockScreen_ = shown;
    if (kind == "wifi-list") wifiList_ = shown;
    if (kind == "alert") alert_ = shown;
    if (kind == "copy") pasteboard_ = fields["name"].get<std::string>();
    actions.push_back(std::move(fields));
  }
  for (const auto& p : step.problems) log("error", "service: " + p);
  lastStep_ = SimJson{{"seq", seq_}, {"event", std::move(what)}, {"actions", std::move(actions)}};
}

std::shared_ptr<PSSpecifier> SimSession::rowById(long id) {
  auto pane = app_->pane();
  if (!pane) throw SimError{"no list pane is shown"};
  const auto& list = *pane->specifiers();
  if (id < 0 || static_cast<size_t>(id) >= list.size())
    throw SimError{"no row " + std::to_string(id)};
  return list[static_cast<size_t>(id)];
}

void SimSession::applyDevice(const nlohmann::json& a) {
  platform::Dictionary changes;
  auto set = [&](const char* field, const char* key) {
    if (!a.contains(field)) return;
    platform::Value v;
    const auto& j = a[field];
    if (j.is_boolean())
      v = platform::Value(j.get<bool>());
    else if (j.is_number_integer())
      v = integerFromJson(j);
    else if (j.is_number())
      v = platform::Value(j.get<double>());
    else if (j.is_string())
      v = platform::Value(j.get<std::string>());
    else if (j.is_array()) {
      platform::Array arr;
      for (const auto& e : j) {
        if (!e.is_string()) throw SimError{std::string(field) + " must hold texts"};
        arr.push_back(platform::Value(e.get<std::string>()));
      }
      v = arr;
    }
    if (auto error = validateDeviceValue(key, v)) throw SimError{*error};
    changes.insert_or_assign(key, v);
  };
  set("platformVersion", kStateCoreFoundationVersion);
  set("idiom", kStateIdiom);
  set("style", kStateInterfaceStyle);
  set("language", kStateLanguage);
  set("installedURLSchemes", kStateInstalledURLSchemes);
  platform::Dictionary state;
  if (auto updated = updateDeviceState(currentRoot(),
                                       [&](platform::Dictionary& d) {
                                         for (const auto& [k, v] : changes)
                                           d.insert_or_assign(k, v);
                                         state = d;
                                         return true;
                                       });
      !updated) {
    throw SimError{updated.error().reason};
  }
  applyDeviceState(state);
  rebuildApp();
}

// The Settings app shows its panes anew for a changed device.
void SimSession::rebuildApp() {
  std::string pane;
  if (auto top = app_->top()) pane = SettingsApp::paneNameOf(*top);
  while (app_->pop()) {
  }
  // The old app goes first, and takes only its own window with it.
  app_.reset();
  app_ = std::make_unique<SettingsApp>();
  // The device has changed whatever follows: a pane the new layout can't show is said in the
  // log, not answered as a failed action.
  if (!pane.empty()) {
    if (auto opened = app_->openPane(pane); !opened)
      log("error", "cannot show the " + pane + " pane again: " + opened.error().reason);
  }
}

// A JSON scalar as the value a control would give; anything else as nothing, which no control
// gives.
platform::Value scalarOf(const nlohmann::json& v) {
  if (v.is_boolean()) return platform::Value(v.get<bool>());
  if (v.is_number_integer()) return integerFromJson(v);
  if (v.is_number()) return platform::Value(v.get<double>());
  if (v.is_string()) return platform::Value(v.get<std::string>());
  return platform::Value();
}

// What an action carries, each field checked as it is read.
class ActionFields {
 public:
  explicit ActionFields(const nlohmann::json& a) : a_(a) {}
  const nlohmann::json& json() const { return a_; }
  bool has(const char* field) const { return a_.contains(field); }
  long integer(const char* field) const {
    if (!a_.contains(field) || !a_[field].is_number_integer())
      throw SimError{std::string("\"") + field + "\" must be an integer"};
    return a_[field].get<long>();
  }
  std::string text(const char* field) const {
    if (!a_.contains(field) || !a_[field].is_string())
      throw SimError{std::string("\"") + field + "\" must be a text"};
    return a_[field].get<std::string>();
  }

 private:
  const nlohmann::json& a_;
};

// Refuses a field the action does not take, naming those it does.
void checkFields(const nlohmann::json& a, const std::string& type, std::string_view allowed) {
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at < allowed.size();) {
    const std::size_t end = std::min(allowed.find(' ', at), allowed.size());
    names.push_back(allowed.substr(at, end - at));
    at = end + 1;
  }
  for (const auto& [name, value] : a.items()) {
    if (name == "type" || std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::string list;
    for (auto n : names) list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
    throw SimError{"\"" + type + "\" takes no field \"" + name + "\"" +
                   (list.empty() ? std::string(" (it takes none)") : " (it takes " + list + ")")};
  }
}

// One function for each action the page can ask for, found by its "type" in table().
struct SimSession::Actions {
  using Handler = void (*)(SimSession&, const ActionFields&);
  // Where the action is done: on the phone's screen (a modal shown there blocks it), as the
  // answer to a modal, or beside the phone (the tile, the switch, the device's settings, the
  // service), which a modal on the screen does not block.
  enum class Reach { phone, answer, beside };
  struct Entry {
    std::string_view type;
    Reach reach;
    Handler run;
    // The fields it takes beside "type", space-separated; any other is refused, so that a
    // misspelt field is said rather than ignored.
    std::string_view fields = {};
  };

  static std::shared_ptr<UITableView> historyTable(SimSession& s) {
    auto top = s.app_->top();
    auto table =
        top && !s.app_->pane() ? std::dynamic_pointer_cast<UITableView>(top->view()) : nullptr;
    if (!table) throw SimError{"the history viewer is not shown"};
    return table;
  }
  static long historyRow(UITableView& table, const ActionFields& a) {
    const long row = a.integer("row");
    if (row < 0 || row >= table.numberOfRows(0)) throw SimError{"no such line"};
    return row;
  }

  static void open(SimSession& s, const ActionFields&) {
    if (s.app_->depth() == 0) {
      if (auto opened = s.app_->openRoot(); !opened) throw SimError{opened.error().reason};
    }
  }
  static void back(SimSession& s, const ActionFields&) { s.app_->pop(); }
  static void tapRow(SimSession& s, const ActionFields& a) {
    auto row = s.rowById(a.integer("id"));
    if (row->cellType() == PSLinkCell) {
      if (auto opened = s.app_->openLink(row); !opened) throw SimError{opened.error().reason};
    } else if (row->cellType() == PSButtonCell) {
      s.app_->pane()->performButtonAction(row);
    } else {
      throw SimError{"that row is not a button or a link"};
    }
  }
  // The value goes through the same check as `settings set`: only what the row's control can give.
  static void setValue(SimSession& s, const ActionFields& a) {
    auto row = s.rowById(a.integer("id"));
    if (!a.has("value")) throw SimError{"\"value\" is missing"};
    const auto control = rowControlOf(*row);
    if (control.kind == RowControl::Kind::TextField || control.kind == RowControl::Kind::None)
      throw SimError{"that row takes no value this way"};
    const RowValue typed = rowValueFromValue(control, scalarOf(a.json()["value"]));
    if (!typed.value) throw SimError{"\"" + row->identifier() + "\" " + typed.error};
    s.app_->pane()->setValueForSpecifier(*typed.value, row);
  }
  static void editText(SimSession& s, const ActionFields& a) {
    auto row = s.rowById(a.integer("id"));
    if (row->cellType() != PSEditTextCell) throw SimError{"that row is not a text field"};
    const RowValue typed = rowValueFromText(rowControlOf(*row), a.text("text"));
    if (!typed.value) throw SimError{"\"" + row->identifier() + "\" " + typed.error};
    const std::string text = typed.value->asString();
    auto pane = s.app_->pane();
    auto path = pane->indexPathForSpecifier(row);
    if (auto cell = std::dynamic_pointer_cast<PSEditableTableCell>(
            pane->table()->cellForRow(path.value_or(NSIndexPath{})))) {
      if (cell->textField()) cell->textField()->setText(text);
    }
    pane->setValueForSpecifier(platform::Value(text), row);
    pane->performSelector("_returnKeyPressed:", nullptr);
  }
  static void wifi(SimSession& s, const ActionFields&) {
    auto top = s.app_->top();
    auto item = top ? top->navigationItem().rightBarButtonItem() : nullptr;
    if (!item || item->systemItem() != -1) throw SimError{"this pane has no \"Wi-Fi\" button"};
    item->tap();
  }
  static void choose(SimSession& s, const ActionFields& a) {
    auto top = s.app_->top();
    auto alert = top ? std::dynamic_pointer_cast<UIAlertController>(top->presentedViewController())
                     : nullptr;
    if (!alert) throw SimError{"nothing asks for a choice"};
    const std::string title = a.text("title");
    std::shared_ptr<UIAlertAction> chosen;
    for (const auto& action : alert->actions()) {
      if (action->title() == title) chosen = action;
    }
    if (!chosen) throw SimError{"no action titled \"" + title + "\""};
    top->dismissPresented();
    if (chosen->handler()) chosen->handler()(chosen);
  }
  static void dismissBrowser(SimSession& s, const ActionFields&) {
    if (auto top = s.app_->top()) top->dismissPresented();
  }
  static void historyCopy(SimSession& s, const ActionFields& a) {
    auto table = historyTable(s);
    const long row = historyRow(*table, a);
    auto* d = table->delegate();
    if (d && d->tableViewShouldShowMenuForRowAtIndexPath(*table, {0, row}) &&
        d->tableViewCanPerformAction(*table, "copy:", {0, row}, nullptr)) {
      d->tableViewPerformAction(*table, "copy:", {0, row}, nullptr);
    }
  }
  static void historyDelete(SimSession& s, const ActionFields& a) {
    auto table = historyTable(s);
    const long row = historyRow(*table, a);
    table->dataSource()->tableViewCommitEditingStyle(*table, UITableViewCellEditingStyleDelete,
                                                     {0, row});
  }
  static void historyClear(SimSession& s, const ActionFields&) {
    historyTable(s);
    s.app_->top()->navigationItem().rightBarButtonItem()->tap();
  }
  static void ccTap(SimSession& s, const ActionFields&) {
    s.tile_->setSelected(!s.tile_->isSelected());
  }
  static void ccPress(SimSession& s, const ActionFields&) {
    pressTile(*s.tile_, UIGestureRecognizerStateBegan);
  }
  static void switchTap(SimSession& s, const ActionFields&) {
    const FSSwitchState state = s.switch_->stateForSwitchIdentifier(s.switchId_);
    s.switch_->applyStateForSwitchIdentifier(
        state == FSSwitchStateOn ? FSSwitchStateOff : FSSwitchStateOn, s.switchId_);
  }
  static void switchAlt(SimSession& s, const ActionFields&) {
    s.switch_->applyAlternateActionForSwitchIdentifier(s.switchId_);
  }
  static void activatorFire(SimSession& s, const ActionFields&) {
    static LAListener* listener = &loadActivatorListener();
    LAEvent event;
    listener->activatorReceiveEvent(LAActivator::sharedInstance(), event);
    s.log("effect", event.isHandled() ? "Activator event handled" : "Activator event not handled");
  }
  static void device(SimSession& s, const ActionFields& a) { s.applyDevice(a.json()); }
  static void bluetoothAdd(SimSession& s, const ActionFields& a) {
    platform::Dictionary device;
    if (a.has("name") && !a.json()["name"].is_null())
      device.emplace("name", platform::Value(a.text("name")));
    changeBluetoothDevices(s, [&](platform::Array& devices) {
      devices.push_back(device);
      return true;
    });
  }
  static void bluetoothRemove(SimSession& s, const ActionFields& a) {
    const long index = a.integer("index");
    changeBluetoothDevices(s, [&](platform::Array& devices) {
      if (index < 0 || static_cast<size_t>(index) >= devices.size()) return false;
      devices.erase(devices.begin() + index);
      return true;
    });
  }
  // Changes the paired devices in device.plist; `change` returns false for a device not found,
  // and then nothing is written.
  static void changeBluetoothDevices(SimSession&,
                                     const std::function<bool(platform::Array&)>& change) {
    platform::Dictionary state;
    bool found = true;
    if (auto updated = updateDeviceState(currentRoot(),
                                         [&](platform::Dictionary& d) {
                                           found =
                                               change(d[kStatePairedBluetoothDevices].asArray());
                                           state = d;
                                           return found;
                                         });
        !updated) {
      throw SimError{updated.error().reason};
    }
    if (!found) throw SimError{"no such device"};
    applyDeviceState(state);
  }
  static void organizer(SimSession&, const ActionFields& a) {
    const auto& j = a.json();
    // Checked whole before anything changes: an action that fails changes nothing.
    if (j.contains("library") && !j["library"].is_boolean())
      throw SimError{"\"library\" must be true or false"};
    if (j.contains("showTweaks") && !j["showTweaks"].is_boolean() && !j["showTweaks"].is_null())
      throw SimError{"\"showTweaks\" must be true, false or null"};
    if (j.contains("tweaksName") && !j["tweaksName"].is_string() && !j["tweaksName"].is_null())
      throw SimError{"\"tweaksName\" must be a text or null"};
    auto& files = NSFileManager::defaultManager();
    if (j.contains("library")) {
      if (j["library"].get<bool>()) {
        auto written =
            platform::writeFileAtomically(platform::devicePath(kOrganizerLibraryPath), "");
        if (!written)
          throw SimError{"cannot write " + std::string(kOrganizerLibraryPath) + ": " +
                         written.error().message()};
      } else if (files.fileExistsAtPath(kOrganizerLibraryPath)) {
        files.removeItemAtPath(kOrganizerLibraryPath);
      }
    }
    if (!j.contains("showTweaks") && !j.contains("tweaksName")) return;
    // Another party's file, changed as every shared file is: under its lock, the rest kept.
    const auto update =
        platform::updateDictionary(kOrganizerPreferencesPath, [&](platform::Dictionary& prefs) {
          if (j.contains("showTweaks")) {
            if (j["showTweaks"].is_boolean())
              prefs.insert_or_assign("ShowTweaks", platform::Value(j["showTweaks"].get<bool>()));
            else
              prefs.erase("ShowTweaks");
          }
          if (j.contains("tweaksName")) {
            if (j["tweaksName"].is_string() && !j["tweaksName"].get<std::string>().empty()) {
              prefs.insert_or_assign("TweaksName",
                                     platform::Value(j["tweaksName"].get<std::string>()));
            } else {
              prefs.erase("TweaksName");
            }
          }
          return true;
        });
    if (!update) throw SimError{update.error.message()};
  }
  // The service's events as the page asks for them, checked as `zephlo service` checks them.
  static void serviceJoin(SimSession& s, const ActionFields& a) {
    ss::Network n;
    n.name = a.text("name");
    if (n.name.empty()) throw SimError{"a network's name cannot be empty"};
    if (a.has("rssi")) {
      const long rssi = a.integer("rssi");
      if (rssi < -127 || rssi > 0) throw SimError{"\"rssi\" must be -127 to 0 (dBm)"};
      n.rssi = static_cast<int>(rssi);
    }
    if (a.has("security")) n.security = a.text("security");
    n.mac = a.has("mac") ? a.text("mac") : ss::defaultMac(n.name);
    const std::string what = "join \"" + n.name + "\"";
    s.log("service", what);
    s.serviceStep(ss::event::Join{std::move(n)}, what);
  }
  static void serviceLeave(SimSession& s, const ActionFields&) {
    simpleEvent(s, ss::event::Leave{}, "leave Wi-Fi");
  }
  static void serviceWifiList(SimSession& s, const ActionFields&) {
    simpleEvent(s, ss::event::WifiListShown{}, "the Settings app shows its Wi-Fi list");
  }
  static void serviceLock(SimSession& s, const ActionFields&) {
    simpleEvent(s, ss::event::Lock{}, "the lock screen asks for the passcode");
  }
  static void serviceBluetoothConnect(SimSession& s, const ActionFields& a) {
    const std::string name = a.text("name");
    if (name.empty()) throw SimError{"a device's name cannot be empty"};
    simpleEvent(s, ss::event::BluetoothConnect{name}, "Bluetooth \"" + name + "\" connects");
  }
  static void serviceBluetoothDisconnect(SimSession& s, const ActionFields& a) {
    const std::string name = a.text("name");
    simpleEvent(s, ss::event::BluetoothDisconnect{name}, "Bluetooth \"" + name + "\" disconnects");
  }
  static void simpleEvent(SimSession& s, const ss::Event& event, const std::string& what) {
    s.log("service", what);
    s.serviceStep(event, what);
  }

  static const Entry* find(std::string_view type) {
    static constexpr Entry kTable[] = {
        {"open", Reach::phone, open},
        {"back", Reach::phone, back},
        {"tapRow", Reach::phone, tapRow, "id"},
        {"setValue", Reach::phone, setValue, "id value"},
        {"editText", Reach::phone, editText, "id text"},
        {"wifi", Reach::phone, wifi},
        {"choose", Reach::answer, choose, "title"},
        {"dismissBrowser", Reach::answer, dismissBrowser},
        {"historyCopy", Reach::phone, historyCopy, "row"},
        {"historyDelete", Reach::phone, historyDelete, "row"},
        {"historyClear", Reach::phone, historyClear},
        {"ccTap", Reach::beside, ccTap},
        {"ccPress", Reach::beside, ccPress},
        {"switchTap", Reach::beside, switchTap},
        {"switchAlt", Reach::beside, switchAlt},
        {"activatorFire", Reach::beside, activatorFire},
        {"device", Reach::beside, device,
         "platformVersion idiom style language installedURLSchemes"},
        {"bluetoothAdd", Reach::beside, bluetoothAdd, "name"},
        {"bluetoothRemove", Reach::beside, bluetoothRemove, "index"},
        {"organizer", Reach::beside, organizer, "library showTweaks tweaksName"},
        {"serviceJoin", Reach::beside, serviceJoin, "name rssi security mac"},
        {"serviceLeave", Reach::beside, serviceLeave},
        {"serviceWifiList", Reach::beside, serviceWifiList},
        {"serviceLock", Reach::beside, serviceLock},
        {"serviceBluetoothConnect", Reach::beside, serviceBluetoothConnect, "name"},
        {"serviceBluetoothDisconnect", Reach::beside, serviceBluetoothDisconnect, "name"},
    };
    for (const auto& e : kTable) {
      if (e.type == type) return &e;
    }
    return nullptr;
  }
};

SimJson SimSession::act(const nlohmann::json& a) {
  if (!a.is_object() || !a.contains("type") || !a["type"].is_string())
    throw SimError{"an action needs a \"type\""};
  const std::string type = a["type"];
  const auto* entry = Actions::find(type);
  if (!entry) throw SimError{"unknown action \"" + type + "\""};
  checkFields(a, type, entry->fields);
  // Without its root there is no device to act on.
  if (!notLive_.empty()) throw SimError{notLive_};
  // A modal on the phone blocks everything behind it until it is answered, as on the phone.
  if (const SimJson modal = modalJson(); !modal.is_null()) {
    const bool answers =
        entry->reach == Actions::Reach::answer &&
        std::find(modal["answers"].begin(), modal["answers"].end(), type) != modal["answers"].end();
    if (entry->reach == Actions::Reach::phone ||
        (entry->reach == Actions::Reach::answer && !answers)) {
      throw SimError{modal["reason"].get<std::string>(), 409};
    }
  }
  const std::uint64_t before = seq_;
  entry->run(*this, ActionFields(a));
  // Every tab draws the one screen: what an action changed there (a pane pushed, a modal
  // answered) is a change for them all, logged or not.
  if (seq_ == before && onChange_) onChange_(++seq_);
  return state();
}

}  // namespace zephlo::host
