// zephlo cc, switch, activator and link: the hosts of the quick controls. Each loads its
// deliverable as its real host does (so the load-time code runs) and drives it through the
// platform's own interfaces.

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/NumberOptions.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/QuickControls.h"
#include "hosts/zephlo/Sha256.h"
#include "platform/activator/LAActivator.h"
#include "platform/base/DeviceRoot.h"
#include "platform/controlcenter/CCUIContentModuleContainerView.h"
#include "platform/controlcenter/CCUIToggleModule.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/flipswitch/FSSwitchPanel.h"
#include "platform/foundation/NSBundle.h"
#include "platform/substrate/SubstrateLoader.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace zephlo::host {

LoadedBundle loadPrincipal(const char* path) {
  auto bundle = NSBundle::bundleWithPath(path);
  if (!bundle) throw std::runtime_error(std::string("the bundle ") + path + " is missing");
  platform::ObjCClass* cls = bundle->principalClass();
  if (!cls)
    throw std::runtime_error(std::string("cannot load ") + path + ": " +
                             bundle->loadError().describe());
  auto instance = cls->createInstance();
  if (!instance) throw std::runtime_error("cannot make " + cls->name());
  return {bundle, instance};
}

std::shared_ptr<CCUIToggleModule> loadTileModule() {
  auto tile = std::dynamic_pointer_cast<CCUIToggleModule>(loadPrincipal(kTileBundlePath).instance);
  if (!tile) throw std::runtime_error("the tile's principal class is not a toggle module");
  return tile;
}

FSSwitchDataSource& loadSwitchSource(std::string& identifier) {
  auto loaded = loadPrincipal(kSwitchBundlePath);
  identifier = loaded.bundle->bundleIdentifier();
  FSSwitchPanel::sharedPanel().registerDataSource(loaded.instance, identifier);
  auto* source = FSSwitchPanel::sharedPanel().dataSourceForSwitchIdentifier(identifier);
  if (!source) throw std::runtime_error("the switch's principal class is not a switch data source");
  return *source;
}

bool pressTile(CCUIToggleModule& tile, long state) {
  tile.iconGlyph();
  platform::ObjCClass* cls = objc_getClass("ZephloCCLongPressGestureRecognizer");
  for (const auto& r : tile.contentViewController()->view()->gestureRecognizers()) {
    if (cls && r->isKindOfClass(*cls)) {
      r->fire(state);
      return true;
    }
  }
  return false;
}

LAListener& loadActivatorListener() {
  // The injection layer loads the libraries meant for the process where Activator runs.
  for (const auto& lib : platform::loadSubstrateLibraries("com.apple.springboard")) {
    if (!lib.loaded) {
      writeErrorLinef("zephlo: cannot load %s: %s", printable(lib.path).c_str(),
                      printable(lib.error.message()).c_str());
    }
  }
  auto* listener = LAActivator::sharedInstance().listenerForName(kListenerName);
  if (!listener)
    throw std::runtime_error(std::string("no listener registered as ") + kListenerName);
  return *listener;
}

namespace {

using platform::Value;

platform::Expected<LoadedBundle> loadBundle(const GlobalOptions& options, const char* path) {
  ZEPHLO_TRY(openDeviceFor(options));
  return loadPrincipal(path);
}

platform::Expected<std::shared_ptr<CCUIToggleModule>> loadTile(const GlobalOptions& options) {
  ZEPHLO_TRY(openDeviceFor(options));
  return loadTileModule();
}

// The states a press takes, as --state names them (checked when parsed, and so completed).
const std::vector<std::string> kPressStates = {"began", "changed", "ended", "cancelled"};

long parseState(const std::string& name) {
  if (name == "began") return UIGestureRecognizerStateBegan;
  if (name == "changed") return UIGestureRecognizerStateChanged;
  if (name == "ended") return UIGestureRecognizerStateEnded;
  if (name == "cancelled") return UIGestureRecognizerStateCancelled;
  throw UsageError{"--state must be began, changed, ended or cancelled"};
}

int countOfClass(const UIView& view, std::string_view className) {
  platform::ObjCClass* cls = objc_getClass(className);
  int n = 0;
  for (const auto& r : view.gestureRecognizers()) {
    if (cls && r->isKindOfClass(*cls)) ++n;
  }
  return n;
}

struct PressOptions {
  std::string state = "began";
};

Outcome ccState(const GlobalOptions& options) {
  auto loaded = loadTile(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto tile = *loaded;
  const bool selected = tile->isSelected();
  say(options, {{"selected", selected}},
      std::string("tile ") + (selected ? "selected (on)" : "not selected (off)"));
  return Outcome::done();
}

Outcome ccTap(const GlobalOptions& options) {
  auto loaded = loadTile(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto tile = *loaded;
  const bool shown = tile->isSelected();  // the host shows the tile first
  tile->setSelected(!shown);
  platform::RunLoop::main().runPending();
  const bool now = tile->isSelected();
  say(options, {{"selected", now}},
      std::string("tile ") + (now ? "selected (on)" : "not selected (off)"));
  return Outcome::done();
}

Outcome ccPress(const GlobalOptions& options, const PressOptions& p) {
  const long state = parseState(p.state);
  auto loaded = loadTile(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto tile = *loaded;
  if (pressTile(*tile, state)) {
    say(options, {{"pressed", true}, {"state", p.state}}, "pressed  the tile (" + p.state + ")");
    return Outcome::done();
  }
  say(options, {{"pressed", false}}, "the tile carries no long-press recogniser");
  return Outcome::done();
}

Outcome ccContainerPress(const GlobalOptions& options, const PressOptions& p) {
  const long state = parseState(p.state);
  auto opened = loadBundle(options, kTileBundlePath);
  if (!opened) return Outcome::notDone(opened.error());
  const LoadedBundle& loaded = *opened;
  auto container = std::make_shared<CCUIContentModuleContainerView>();
  container->setModuleIdentifier(loaded.bundle->bundleIdentifier());
  container->layoutIfNeeded();  // the host lays the container out first
  for (const auto& r : container->gestureRecognizers()) {
    if (r->action() == "zephloLongPress:") {
      r->fire(state);
      say(options, {{"pressed", true}, {"state", p.state}},
          "pressed  the tile's container (" + p.state + ")");
      return Outcome::done();
    }
  }
  say(options, {{"pressed", false}},
      "the container carries no long-press recogniser (it gets one from platform version 1665.15 "
      "on)");
  return Outcome::done();
}

Outcome ccGlyph(const GlobalOptions& options) {
  auto loaded = loadTile(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto tile = *loaded;
  auto glyph = tile->iconGlyph();
  const int n =
      countOfClass(*tile->contentViewController()->view(), "ZephloCCLongPressGestureRecognizer");
  auto color = tile->selectedColor();
  say(options,
      {{"recognizers", n},
       {"glyph", glyph ? Value(glyph->path()) : Value()},
       {"selectedColor", color ? color->asValue() : Value()}},
      "glyph " + (glyph ? glyph->path() : std::string("(none)")) + ", " + std::to_string(n) +
          " tile recogniser" + (n == 1 ? "" : "s") + ", selected colour " +
          (color ? platform::describe(color->asValue()) : std::string("(none)")));
  return Outcome::done();
}

Outcome link(const GlobalOptions& options) {
  auto opened = loadBundle(options, kTileBundlePath);
  if (!opened) return Outcome::notDone(opened.error());
  const LoadedBundle& loaded = *opened;
  auto fn = reinterpret_cast<const char* (*)()>(
      loaded.bundle->functionPointerForName("ZephloSettingsURLString"));
  if (!fn) throw std::runtime_error("the tile's bundle does not export its Settings link");
  const std::string url = fn();
  say(options, {{"url", url}}, url);
  return Outcome::done();
}

// --- Flipswitch

struct SwitchOptions {
  long state = 0;
  bool anyState = false;
};

platform::Expected<FSSwitchDataSource*> loadSwitch(const GlobalOptions& options,
                                                   std::string& identifier) {
  ZEPHLO_TRY(openDeviceFor(options));
  return &loadSwitchSource(identifier);
}

Outcome reportSwitch(const GlobalOptions& options, FSSwitchDataSource& source,
                     const std::string& id) {
  platform::RunLoop::main().runPending();  // its own observer hears its own signal
  const FSSwitchState state = source.stateForSwitchIdentifier(id);
  const char* text = state == FSSwitchStateOn    ? "on"
                     : state == FSSwitchStateOff ? "off"
                                                 : "indeterminate";
  say(options, {{"state", state}}, std::string("switch ") + text);
  return Outcome::done();
}

Outcome switchState(const GlobalOptions& options) {
  std::string id;
  auto loaded = loadSwitch(options, id);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto& source = **loaded;
  return reportSwitch(options, source, id);
}

Outcome switchApply(const GlobalOptions& options, long state) {
  if (state < INT32_MIN || state > INT32_MAX)
    throw UsageError{"the state must be a 32-bit integer"};
  std::string id;
  auto loaded = loadSwitch(options, id);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto& source = **loaded;
  source.applyStateForSwitchIdentifier(static_cast<FSSwitchState>(state), id);
  return reportSwitch(options, source, id);
}

Outcome switchAlternate(const GlobalOptions& options) {
  std::string id;
  auto loaded = loadSwitch(options, id);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto& source = **loaded;
  source.applyAlternateActionForSwitchIdentifier(id);
  return reportSwitch(options, source, id);
}

Outcome switchFollow(const GlobalOptions& options) {
  std::string id;
  if (auto loaded = loadSwitch(options, id); !loaded) return Outcome::notDone(loaded.error());
  stopRunLoopOnInterrupt();
  // It only shows the switch: once its reader has gone, it stops.
  whenOutputFails([] { platform::RunLoop::main().stop(); });
  if (outputFailed()) return Outcome::notDone();
  writeErrorLinef("zephlo switch follow: showing %s on %s until interrupted", printable(id).c_str(),
                  printable(platform::deviceRoot().native()).c_str());
  platform::RunLoop::main().run();
  return Outcome::done();
}

// --- Activator

struct IconOptions {
  double scale = 1.0;
  std::optional<std::string> output;
};

platform::Expected<LAListener*> loadListener(const GlobalOptions& options) {
  ZEPHLO_TRY(openDeviceFor(options));
  return &loadActivatorListener();
}

Outcome activatorFire(const GlobalOptions& options) {
  auto loaded = loadListener(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto& listener = **loaded;
  auto event = std::make_shared<LAEvent>();
  listener.activatorReceiveEvent(LAActivator::sharedInstance(), *event);
  say(options, {{"handled", event->isHandled()}},
      event->isHandled() ? "event handled" : "event not handled");
  return Outcome::done();
}

Outcome activatorTitle(const GlobalOptions& options) {
  auto loaded = loadListener(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto title = (*loaded)->activatorRequiresLocalizedTitleForListenerName(
      LAActivator::sharedInstance(), kListenerName);
  say(options, {{"title", title ? Value(*title) : Value()}}, title.value_or("(none)"));
  return Outcome::done();
}

Outcome activatorDescription(const GlobalOptions& options) {
  auto loaded = loadListener(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto text = (*loaded)->activatorRequiresLocalizedDescriptionForListenerName(
      LAActivator::sharedInstance(), kListenerName);
  say(options, {{"description", text ? Value(*text) : Value()}}, text.value_or("(none)"));
  return Outcome::done();
}

// The digest printed beside an icon's size; a machine without libcrypto cannot give it.
std::string sha256(const std::string& bytes) {
  auto hex = sha256Hex(bytes);
  if (!hex) throw std::runtime_error("cannot make the digest: " + hex.error().reason);
  return *hex;
}

Outcome activatorIcon(const GlobalOptions& options, const IconOptions& o) {
  auto loaded = loadListener(options);
  if (!loaded) return Outcome::notDone(loaded.error());
  auto& listener = **loaded;
  double scale = o.scale;
  auto data = listener.activatorRequiresSmallIconDataForListenerNameScale(
      LAActivator::sharedInstance(), kListenerName, &scale);
  if (!data) {
    say(options, {{"bytes", Value()}, {"sha256", Value()}}, "no icon");
    return Outcome::notDone();
  }
  if (o.output) {
    std::ofstream out(*o.output, std::ios::binary | std::ios::trunc);
    out.write(data->data(), static_cast<std::streamsize>(data->size()));
    if (!out) throw std::runtime_error("cannot write " + *o.output);
  }
  say(options, {{"bytes", data->size()}, {"sha256", sha256(*data)}},
      std::to_string(data->size()) + " bytes, sha256 " + sha256(*data) +
          (o.output ? ", written to " + *o.output : ""));
  return Outcome::done();
}

}  // namespace

void addControlCenterCommand(CLI::App& app, CommandTable& table) {
  CLI::App* cc = app.add_subcommand("cc", "Control Center: the Zephlo X tile");
  cc->require_subcommand(1);
  table.add(
      cc->add_subcommand("state", "Whether the tile shows selected (the host asks isSelected)"),
      CommandRunner(ccState));
  table.add(cc->add_subcommand("tap", "Tap the tile: it flips the add-on on or off"),
            CommandRunner(ccTap));
  auto press = std::make_shared<PressOptions>();
  CLI::App* p = cc->add_subcommand("press", "Long-press the tile (its own recogniser)");
  p->add_option("--state", press->state,
                "Recogniser state: began (default), changed, ended, cancelled")
      ->check(CLI::IsMember(kPressStates));
  table.add(p, CommandRunner([press](const GlobalOptions& o) { return ccPress(o, *press); }));
  auto cpress = std::make_shared<PressOptions>();
  CLI::App* cp =
      cc->add_subcommand("container-press", "Long-press the tile's container (iOS 13 and later)");
  cp->add_option("--state", cpress->state,
                 "Recogniser state: began (default), changed, ended, cancelled")
      ->check(CLI::IsMember(kPressStates));
  table.add(
      cp, CommandRunner([cpress](const GlobalOptions& o) { return ccContainerPress(o, *cpress); }));
  table.add(cc->add_subcommand("glyph", "Ask for the glyph; report the tile's recognisers"),
            CommandRunner(ccGlyph));
}

void addSwitchCommand(CLI::App& app, CommandTable& table) {
  CLI::App* sw = app.add_subcommand("switch", "Flipswitch: the Zephlo X switch");
  sw->require_subcommand(1);
  table.add(sw->add_subcommand("state", "The switch's state"), CommandRunner(switchState));
  table.add(sw->add_subcommand("on", "Turn the switch on"),
            CommandRunner([](const GlobalOptions& o) { return switchApply(o, FSSwitchStateOn); }));
  table.add(sw->add_subcommand("off", "Turn the switch off"),
            CommandRunner([](const GlobalOptions& o) { return switchApply(o, FSSwitchStateOff); }));
  auto apply = std::make_shared<SwitchOptions>();
  CLI::App* ap =
      sw->add_subcommand("apply", "Apply a state: 0 off, 1 on, -1 indeterminate (nothing happens)");
  ap->add_option("state", apply->state, "The state: 0, 1 or -1")->required()->check(wholeNumber());
  ap->add_flag("--any-state", apply->anyState,
               "Take any other 32-bit state too, as a host may pass it (the switch writes its "
               "file back unchanged and posts)");
  table.add(ap, CommandRunner([apply](const GlobalOptions& o) {
              // Another number is a slip far more often than a host's odd state: said, unless
              // asked for.
              if (!apply->anyState && apply->state != FSSwitchStateOn &&
                  apply->state != FSSwitchStateOff && apply->state != FSSwitchStateIndeterminate) {
                throw UsageError{"the state must be 0 (off), 1 (on) or -1 (indeterminate), not " +
                                 std::to_string(apply->state) +
                                 " (give --any-state to apply another)"};
              }
              return switchApply(o, apply->state);
            }));
  table.add(sw->add_subcommand("alt", "The alternate action (a long press in Flipswitch hosts)"),
            CommandRunner(switchAlternate));
  table.add(sw->add_subcommand("follow",
                               "Show the switch until interrupted, refreshing on change signals"),
            CommandRunner(switchFollow));
}

void addActivatorCommand(CLI::App& app, CommandTable& table) {
  CLI::App* act = app.add_subcommand("activator", "Activator: the Zephlo X listener");
  act->require_subcommand(1);
  table.add(act->add_subcommand("fire", "Fire one event at the listener"),
            CommandRunner(activatorFire));
  table.add(act->add_subcommand("title", "The listener's title"), CommandRunner(activatorTitle));
  table.add(act->add_subcommand("description", "The listener's description"),
            CommandRunner(activatorDescription));
  auto icon = std::make_shared<IconOptions>();
  CLI::App* ic = act->add_subcommand("icon", "The listener's small icon at a scale");
  ic->add_option("--scale", icon->scale, "The scale (1.0, 2.0, 3.0, ...)")
      ->required()
      ->check(finitePositiveNumber());
  ic->add_option("-o,--output", icon->output, "Write the bytes to this file")->type_name("FILE");
  table.add(ic, CommandRunner([icon](const GlobalOptions& o) { return activatorIcon(o, *icon); }));
}

void addLinkCommand(CLI::App& app, CommandTable& table) {
  table.add(app.add_subcommand("link", "Print the Settings link the tile and the switch open"),
            CommandRunner(link));
}

}  // namespace zephlo::host
