#include "hosts/zephlo/sim/SimSession.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "hosts/zephlo/Device.h"
#include "hosts/zephlo/DeviceState.h"
#include "hosts/zephlo/EffectPrinter.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/QuickControls.h"
#include "hosts/zephlo/sim/SimScreen.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/base/RootedPath.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/notify/DarwinNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"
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
  platform::setEffectSink([this](const platform::Effect& effect) {
    namespace fx = platform::effect;
    if (const auto* e = std::get_if<fx::UrlOpened>(&effect)) log("url", e->url);
    if (const auto* e = std::get_if<fx::PasteboardSet>(&effect)) {
      pasteboard_ = e->value;
      log("pasteboard", e->value);
    }
    // Delayed work (the browser 0.8 s after its choice, the window tint 0.5 s after a pane
    // loads) changes what the page shows with no request in flight: tell the page.
    if (const auto* e = std::get_if<fx::ControllerPresented>(&effect)) {
      log("effect",
          "showed " + e->controller + (e->url && !e->url->empty() ? " on " + *e->url : ""));
    }
    if (std::holds_alternative<fx::WindowTinted>(effect) && onChange_) onChange_(++seq_);
    // A post or a removal that failed is told to the page; the session goes on.
    if (const auto* e = std::get_if<fx::SignalPosted>(&effect); e && !e->ok) {
      log("error", "not posted " + e->name + ": " + e->error);
    }
    if (const auto* e = std::get_if<fx::FileRemoved>(&effect); e && !e->ok) {
      log("error", "could not remove " + e->path + ": " + e->error);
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
  SimJson screen = screenJson(*app_);
  screen["modal"] = modalJson(*app_);
  return {
      {"seq", seq_},
      {"device", deviceJson(device)},
      {"screen", std::move(screen)},
      {"presented", presentedJson(*app_)},
      {"windowTint", colorJson(app_->window()->tintColor())},
      {"tile",
       {{"selected", selected},
        {"glyph", imageJson(glyph)},
        {"selectedColor", colorJson(tile_->selectedColor())}}},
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

}  // namespace zephlo::host
