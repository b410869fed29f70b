// SimSession's actions: one function for each action the page can ask for, found by its "type",
// each field checked as it is read, and act(), which refuses what a modal on the phone blocks.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hosts/zephlo/DeviceState.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/QuickControls.h"
#include "hosts/zephlo/sim/SimScreen.h"
#include "hosts/zephlo/sim/SimSession.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/RowInput.h"
#include "servicestandin/ServiceDeviceState.h"
#include "servicestandin/ServiceStandIn.h"

namespace zephlo::host {
namespace {

namespace ss = servicestandin;

// A JSON scalar as the value a control would give; anything else as nothing, which no control
// gives.
platform::Value scalarOf(const nlohmann::json& v) {
  // The order matters: is_number() also holds for integers, so they are tested first. 3 stays an
  // integer and 3.5 becomes a double.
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
  // 3.0 and "3" are both refused. The contains() test must come first, since [] on a const object
  // requires that the key is there.
  long integer(const char* field) const {
    if (!a_.contains(field) || !a_[field].is_number_integer())
      throw SimError{std::string("\"") + field + "\" must be an integer"};
    return a_[field].get<long>();
  }
  // An empty text passes; an action that needs a name tests for that itself.
  std::string text(const char* field) const {
    if (!a_.contains(field) || !a_[field].is_string())
      throw SimError{std::string("\"") + field + "\" must be a text"};
    return a_[field].get<std::string>();
  }

 private:
  // A reference to the caller's action, not a copy, so the action must outlive this object; act()
  // makes one just for the length of a call.
  const nlohmann::json& a_;
};

// Refuses a field the action does not take, naming those it does.
void checkFields(const nlohmann::json& a, const std::string& type, std::string_view allowed) {
  // Views into `allowed`, which must outlive them; act() passes the action table's own static
  // text. An empty `allowed` leaves no names, and then any field but "type" is refused.
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at < allowed.size();) {
    // find() gives npos after the last name, and min() cuts that to the length. For "id value" the
    // first end is 2 and gives "id"; the next search starts at 3, ends at 8 and gives "value".
    const std::size_t end = std::min(allowed.find(' ', at), allowed.size());
    names.push_back(allowed.substr(at, end - at));
    at = end + 1;
  }
  for (const auto& [name, value] : a.items()) {
    if (name == "type" || std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::string list;
    for (auto n : names) list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
    // Stops at the first field it does not know. A tapRow with "row" is answered: "tapRow" takes
    // no field "row" (it takes "id").
    throw SimError{"\"" + type + "\" takes no field \"" + name + "\"" +
                   (list.empty() ? std::string(" (it takes none)") : " (it takes " + list + ")")};
  }
}

}  // namespace

// Finds the row for an id that rowJson gave out. The caller gets shared ownership, so the
// specifier stays alive even if the action makes the pane build its rows anew.
std::shared_ptr<PSSpecifier> SimSession::rowById(long id) {
  auto pane = app_->pane();
  if (!pane) throw SimError{"no list pane is shown"};
  const auto& list = *pane->specifiers();
  // The page may send an id from a state it read before the pane changed, so the range is tested
  // on each call; with 5 specifiers the ids 0 to 4 pass.
  if (id < 0 || static_cast<size_t>(id) >= list.size())
    throw SimError{"no row " + std::to_string(id)};
  return list[static_cast<size_t>(id)];
}

// Works in three steps: every field is converted and checked, all of them are written in one
// update of the state file, and then the running device and the Settings app take the new state. A
// field that fails its check throws before the write, so none of the others is changed either.
void SimSession::applyDevice(const nlohmann::json& a) {
  platform::Dictionary changes;
  // An absent field is skipped and keeps its stored value. A null or an object leaves `v` empty,
  // and validateDeviceValue is left to judge it like any other value.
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
        // Refused here, where the field can be named as the page wrote it; the later check goes by
        // the state file's key.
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
  // Filled inside the update with the whole dictionary as changed, so what is applied below also
  // has the keys this action did not touch and whatever another command wrote before.
  platform::Dictionary state;
  if (auto updated = updateDeviceState(currentRoot(),
                                       [&](platform::Dictionary& d) {
                                         // Laid over what the file holds at this moment; keys that
                                         // are not in `changes` stay.
                                         for (const auto& [k, v] : changes)
                                           d.insert_or_assign(k, v);
                                         state = d;
                                         return true;
                                       });
      !updated) {
    throw SimError{updated.error().reason};
  }
  // The state is applied before the app is rebuilt, because the new panes are to be made for the
  // new device. Neither is reached when the write failed.
  applyDeviceState(state);
  rebuildApp();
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

  // Uses the same test as screenJson: a controller on top that is no list pane, with a table as
  // its view. It throws otherwise, so callers get a table that is not null.
  static std::shared_ptr<UITableView> historyTable(SimSession& s) {
    auto top = s.app_->top();
    auto table =
        top && !s.app_->pane() ? std::dynamic_pointer_cast<UITableView>(top->view()) : nullptr;
    if (!table) throw SimError{"the history viewer is not shown"};
    return table;
  }
  // The row is the line's place in the "lines" that addHistory sent, all in section 0. With 3
  // lines, 0 to 2 pass, and an empty history refuses every row.
  static long historyRow(UITableView& table, const ActionFields& a) {
    const long row = a.integer("row");
    if (row < 0 || row >= table.numberOfRows(0)) throw SimError{"no such line"};
    return row;
  }

  static void open(SimSession& s, const ActionFields&) {
    // With a pane already open this does nothing and still succeeds, so a second "open" does not
    // push another root.
    if (s.app_->depth() == 0) {
      if (auto opened = s.app_->openRoot(); !opened) throw SimError{opened.error().reason};
    }
  }
  // What pop() answers is not looked at: going back with nothing to pop is no error for the page.
  static void back(SimSession& s, const ActionFields&) { s.app_->pop(); }
  // Does what the row's cell type calls for: a link opens its pane and a button runs its action.
  // Other rows are refused, since their values go through setValue or editText.
  static void tapRow(SimSession& s, const ActionFields& a) {
    auto row = s.rowById(a.integer("id"));
    if (row->cellType() == PSLinkCell) {
      if (auto opened = s.app_->openLink(row); !opened) throw SimError{opened.error().reason};
    } else if (row->cellType() == PSButtonCell) {
      // The pane is there, because rowById has thrown already when none is shown.
      s.app_->pane()->performButtonAction(row);
    } else {
      throw SimError{"that row is not a button or a link"};
    }
  }
  // The value goes through the same check as `settings set`: only what the row's control can give.
  static void setValue(SimSession& s, const ActionFields& a) {
    auto row = s.rowById(a.integer("id"));
    if (!a.has("value")) throw SimError{"\"value\" is missing"};
    // The row's control decides which values are valid. Text fields are sent away here because
    // editText must also fill the cell and press return.
    const auto control = rowControlOf(*row);
    if (control.kind == RowControl::Kind::TextField || control.kind == RowControl::Kind::None)
      throw SimError{"that row takes no value this way"};
    // scalarOf turns a null, list or object into an empty value, so the control's own check is
    // what refuses it. On refusal `typed.value` is missing and `typed.error` ends the sentence
    // that begins with the row's identifier.
    const RowValue typed = rowValueFromValue(control, scalarOf(a.json()["value"]));
    if (!typed.value) throw SimError{"\"" + row->identifier() + "\" " + typed.error};
    s.app_->pane()->setValueForSpecifier(*typed.value, row);
  }
  // Follows what typing in the field does: the text is checked, put in the cell's field, stored
  // through the pane, and then return is pressed. A text the control refuses throws before any of
  // these steps.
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
      // The field on the screen gets the text as well as the store, so that code reading the field
      // and code reading the value find the same.
      if (cell->textField()) cell->textField()->setText(text);
    }
    // Stored before return is pressed, so that whatever the key sets off already finds the new
    // value.
    pane->setValueForSpecifier(platform::Value(text), row);
    pane->performSelector("_returnKeyPressed:", nullptr);
  }
  static void wifi(SimSession& s, const ActionFields&) {
    auto top = s.app_->top();
    auto item = top ? top->navigationItem().rightBarButtonItem() : nullptr;
    // Goes by the item's kind and not its title: a system item, such as the history viewer's trash
    // button, is refused here and has historyClear instead.
    if (!item || item->systemItem() != -1) throw SimError{"this pane has no \"Wi-Fi\" button"};
    item->tap();
  }
  // Answers the alert, sheet or popover on top by the title of one of its actions. An unknown
  // title throws before anything is dismissed, so the choice stays open and the page can ask
  // again.
  static void choose(SimSession& s, const ActionFields& a) {
    auto top = s.app_->top();
    auto alert = top ? std::dynamic_pointer_cast<UIAlertController>(top->presentedViewController())
                     : nullptr;
    if (!alert) throw SimError{"nothing asks for a choice"};
    const std::string title = a.text("title");
    std::shared_ptr<UIAlertAction> chosen;
    for (const auto& action : alert->actions()) {
      // The search goes on after a match, so of two actions with the same title the last one is
      // taken.
      if (action->title() == title) chosen = action;
    }
    if (!chosen) throw SimError{"no action titled \"" + title + "\""};
    // Dismissed before the handler runs: a handler may present something itself, and dismissing
    // afterwards would take that away. `chosen` keeps the action alive once the alert has gone.
    top->dismissPresented();
    if (chosen->handler()) chosen->handler()(chosen);
  }
  // Closes what is presented without running any action's handler. act() lets it through for the
  // browser and for a popover, but not for an alert or a sheet that needs a choice.
  static void dismissBrowser(SimSession& s, const ActionFields&) {
    if (auto top = s.app_->top()) top->dismissPresented();
  }
  static void historyCopy(SimSession& s, const ActionFields& a) {
    auto table = historyTable(s);
    const long row = historyRow(*table, a);
    auto* d = table->delegate();
    // The delegate is asked first whether the row shows a menu and then whether it can copy, the
    // order in which UIKit asks. If it says no, nothing is copied and the action still succeeds.
    if (d && d->tableViewShouldShowMenuForRowAtIndexPath(*table, {0, row}) &&
        d->tableViewCanPerformAction(*table, "copy:", {0, row}, nullptr)) {
      d->tableViewPerformAction(*table, "copy:", {0, row}, nullptr);
    }
  }
  static void historyDelete(SimSession& s, const ActionFields& a) {
    auto table = historyTable(s);
    const long row = historyRow(*table, a);
    // Goes to the data source as a swipe to delete does; taking the line out of the history is the
    // data source's work, not done here.
    table->dataSource()->tableViewCommitEditingStyle(*table, UITableViewCellEditingStyleDelete,
                                                     {0, row});
  }
  static void historyClear(SimSession& s, const ActionFields&) {
    // Called only for its throw: without it the tap below would press the right button of
    // whichever pane is on top.
    historyTable(s);
    s.app_->top()->navigationItem().rightBarButtonItem()->tap();
  }
  static void ccTap(SimSession& s, const ActionFields&) {
    // Reads the tile's own state at this moment, so the tap turns over what is in force now and
    // not what the page last drew.
    s.tile_->setSelected(!s.tile_->isSelected());
  }
  static void ccPress(SimSession& s, const ActionFields&) {
    // Only the beginning of the press is sent; no end or cancel of the gesture follows from here.
    pressTile(*s.tile_, UIGestureRecognizerStateBegan);
  }
  static void switchTap(SimSession& s, const ActionFields&) {
    const FSSwitchState state = s.switch_->stateForSwitchIdentifier(s.switchId_);
    // Every state but On leads to On, so an indeterminate switch is turned on by a tap.
    s.switch_->applyStateForSwitchIdentifier(
        state == FSSwitchStateOn ? FSSwitchStateOff : FSSwitchStateOn, s.switchId_);
  }
  static void switchAlt(SimSession& s, const ActionFields&) {
    s.switch_->applyAlternateActionForSwitchIdentifier(s.switchId_);
  }
  static void activatorFire(SimSession& s, const ActionFields&) {
    // Loaded at the first fire and kept for the life of the process, so later fires reach the same
    // listener.
    static LAListener* listener = &loadActivatorListener();
    LAEvent event;
    listener->activatorReceiveEvent(LAActivator::sharedInstance(), event);
    // An event the listener does not handle is told in the log and is not an error of the action.
    s.log("effect", event.isHandled() ? "Activator event handled" : "Activator event not handled");
  }
  // Hands over the whole action, because its fields are all optional and applyDevice tells an
  // absent one from a bad one.
  static void device(SimSession& s, const ActionFields& a) { s.applyDevice(a.json()); }
  static void bluetoothAdd(SimSession& s, const ActionFields& a) {
    platform::Dictionary device;
    // A missing or null name adds a device without the key, while an empty text adds one whose
    // name is empty.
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
      // Tested inside the update, against the list as the file has it then: another command may
      // have removed devices since the page read its state. With 2 devices, index 2 is refused and
      // nothing is erased.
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
    // Starts true so that an update that fails before it calls `change` is reported with its own
    // reason and not as a missing device.
    bool found = true;
    if (auto updated = updateDeviceState(currentRoot(),
                                         [&](platform::Dictionary& d) {
                                           found =
                                               change(d[kStatePairedBluetoothDevices].asArray());
                                           // Copied after the change, so what is applied below is
                                           // the dictionary as the file gets it.
                                           state = d;
                                           return found;
                                         });
        !updated) {
      throw SimError{updated.error().reason};
    }
    if (!found) throw SimError{"no such device"};
    // Unlike applyDevice this does not rebuild the Settings app: the pane that is open stays, and
    // only the device's state is set anew.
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
      // Only whether the file exists counts, as deviceJson reads it, so an empty file is enough
      // for true and its removal for false.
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
    // An action about the library alone ends here and leaves the preferences file untouched.
    if (!j.contains("showTweaks") && !j.contains("tweaksName")) return;
    // Another party's file, changed as every shared file is: under its lock, the rest kept.
    const auto update =
        platform::updateDictionary(kOrganizerPreferencesPath, [&](platform::Dictionary& prefs) {
          // Three cases: true or false is stored, null erases the key so that it reads as never
          // set, and an absent field keeps what the file has.
          if (j.contains("showTweaks")) {
            if (j["showTweaks"].is_boolean())
              prefs.insert_or_assign("ShowTweaks", platform::Value(j["showTweaks"].get<bool>()));
            else
              prefs.erase("ShowTweaks");
          }
          if (j.contains("tweaksName")) {
            // An empty text erases the name just as null does, so an empty name is not stored.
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
    // Fields the page leaves out keep the defaults of Network; only the name is required.
    ss::Network n;
    n.name = a.text("name");
    if (n.name.empty()) throw SimError{"a network's name cannot be empty"};
    if (a.has("rssi")) {
      const long rssi = a.integer("rssi");
      // Tested as a long, before the cast to int below: -127 and 0 pass, -128 and 1 are refused.
      if (rssi < -127 || rssi > 0) throw SimError{"\"rssi\" must be -127 to 0 (dBm)"};
      n.rssi = static_cast<int>(rssi);
    }
    if (a.has("security")) n.security = a.text("security");
    // An absent address is made from the network's name, so a join without "mac" still carries
    // one.
    n.mac = a.has("mac") ? a.text("mac") : ss::defaultMac(n.name);
    // Built before the move below, which leaves the name in `n` unspecified.
    const std::string what = "join \"" + n.name + "\"";
    // Logged before the step, so that the request stands above the lines of what the service did
    // about it.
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
    // The name goes into the event as given; the quotes around it are only for the log.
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
    // The one list of what the page can ask for. A new action needs its row here with its reach
    // and all its fields: checkFields refuses a field that is not named, and the reach decides
    // whether a modal stops it. An action that answers a modal must also be named in modalJson's
    // "answers".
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
      // The pointer stays valid after the return, since the table is static.
      if (e.type == type) return &e;
    }
    return nullptr;
  }
};

// Runs the checks from the action's form to the phone's state: an object with a type, a known
// type, known fields, a device root in place, no modal in the way. Each one throws before the
// handler starts, so a refused action has changed nothing.
void SimSession::act(const nlohmann::json& a) {
  if (!a.is_object() || !a.contains("type") || !a["type"].is_string())
    throw SimError{"an action needs a \"type\""};
  const std::string type = a["type"];
  const auto* entry = Actions::find(type);
  if (!entry) throw SimError{"unknown action \"" + type + "\""};
  // Comes before the modal check, so a misspelt field is answered with 400 even while an alert is
  // up.
  checkFields(a, type, entry->fields);
  // Without its root there is no device to act on.
  if (!notLive_.empty()) throw SimError{notLive_};
  // A modal on the phone blocks everything behind it until it is answered, as on the phone.
  if (const SimJson modal = modalJson(*app_); !modal.is_null()) {
    // An answer counts only if this modal takes it: dismissBrowser passes for a popover, whose
    // answers name it, and is refused for an alert, which takes only choose.
    const bool answers =
        entry->reach == Actions::Reach::answer &&
        std::find(modal["answers"].begin(), modal["answers"].end(), type) != modal["answers"].end();
    // Actions beside the phone pass both tests, so ccTap runs while an alert is shown.
    if (entry->reach == Actions::Reach::phone ||
        (entry->reach == Actions::Reach::answer && !answers)) {
      // The 409 tells the page that the action itself was right and the modal is in the way; the
      // other refusals here have the default 400.
      throw SimError{modal["reason"].get<std::string>(), 409};
    }
  }
  // Tells whether the handler has reported a change already. If it logged, log() raised seq_ and
  // called onChange_; if not, seq_ goes from, say, 41 to 42 below and the page is told once.
  const std::uint64_t before = seq_;
  // A handler that throws leaves act() here, so the notice below is not sent for it; lines it
  // logged before that have been told already.
  entry->run(*this, ActionFields(a));
  // Every tab draws the one screen: what an action changed there (a pane pushed, a modal
  // answered) is a change for them all, logged or not.
  if (seq_ == before && onChange_) onChange_(++seq_);
}

}  // namespace zephlo::host
