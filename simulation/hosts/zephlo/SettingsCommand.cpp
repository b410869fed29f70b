// zephlo settings: the Settings app's side. Rows of a pane, setting a row's value, tapping a
// button or link row (answering what it presents), and the navigation bar's "Wi-Fi" button.
#include <algorithm>
#include <cstdio>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/CommandLineHelp.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/SettingsApp.h"
#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/uikit/UIAlertController.h"
#include "prefcontract/RowInput.h"

namespace zephlo::host {
namespace {

using platform::Value;

// Holds the arguments of all five subcommands, each of which fills an object of its own and leaves
// the fields it doesn't register at these defaults. The default pane matters to "rows" alone, as
// the others require one, and "edit" puts its text in value. An unset choose means no --choose was
// given, which differs from an empty one.
struct SettingsOptions {
  std::string pane = "root";
  std::string key;
  std::string value;
  std::string label;
  std::optional<std::string> choose;
};

}  // namespace

// Callers build both forms before the call, and the output mode picks which one is written.
void say(const GlobalOptions& options, const JsonObjectLine& json, const std::string& text) {
  writeLine(options.json ? json.line() : text);
}

namespace {

// The same ten keys come out for every row, so a reader can rely on them: an empty text or an
// absent value becomes a Value holding nothing rather than a missing key. Titles, values and
// slider ranges are not part of this form.
JsonObjectLine rowJson(const RowView& r) {
  auto textOrNull = [](const std::string& t) { return t.empty() ? Value() : Value(t); };
  return {{"kind", Value(r.kind)},          {"label", textOrNull(r.label)},
          {"key", textOrNull(r.key)},       {"value", r.value ? *r.value : Value()},
          {"default", r.defaultValue},      {"subtitle", textOrNull(r.subtitle)},
          {"footer", textOrNull(r.footer)}, {"cellClass", textOrNull(r.cellClass)},
          {"detail", textOrNull(r.detail)}, {"action", textOrNull(r.action)}};
}

std::string shown(const Value& v) {
  if (v.isNothing()) return "(empty)";
  return platform::describe(v);
}

// Labels, keys and titles come from the bundle, and a Bluetooth row's from the device's name:
// each goes through printable().
std::string rowText(const RowView& r) {
  // A group is a header with no value, so it returns early. This is also the one place where the
  // text form shows a footer; another row's footer appears in the JSON form alone.
  if (r.kind == "group") {
    std::string line = r.label.empty() ? "--" : "-- " + printable(r.label);
    if (!r.footer.empty()) line += "   [footer: " + printable(r.footer) + "]";
    return line;
  }
  std::string line = "   " + r.kind + "  " + (r.label.empty() ? "(no label)" : printable(r.label));
  if (!r.key.empty()) {
    // The conditional yields a temporary copy, and binding it to the const reference keeps it
    // alive to the end of this block.
    const Value& v = r.value ? *r.value : Value();
    line += "   " + printable(r.key) + " = " + shown(v);
    // Titles and values pair up by index, and the loop stops at the shorter list. With values 0,
    // 1, 2 and titles Off, Low, High, a stored 1 adds " (Low)"; a stored 5 matches nothing and
    // adds no title.
    for (size_t i = 0; i < r.values.size() && i < r.titles.size(); ++i) {
      if (r.values[i] == v) line += " (" + printable(r.titles[i]) + ")";
    }
    line +=
        r.defaultValue.isNothing() ? "  [no default]" : "  [default " + shown(r.defaultValue) + "]";
  }
  if (!r.subtitle.empty()) line += "   \"" + printable(r.subtitle) + "\"";
  if (!r.detail.empty()) line += "   -> " + printable(r.detail);
  if (!r.action.empty()) line += "   action " + printable(r.action);
  return line;
}

}  // namespace

// The steps depend on their order: the pane is read from the device's files, so the device is
// opened first, and effects are held before any pane code can run. On success the hold is still in
// place, so the caller must call releaseEffects() once its own checks have passed.
platform::Expected<SettingsApp*> openSettingsApp(const GlobalOptions& options,
                                                 const std::string& paneName) {
  // Lives until the process ends, as the Settings app's panes do.
  static SettingsApp* app = nullptr;
  ZEPHLO_TRY(openDeviceFor(options));
  holdEffects();  // until the command has checked what it was asked to do
  app = new SettingsApp();
  ZEPHLO_TRY(app->openPane(paneName));
  return app;
}

namespace {

// Narrows openSettingsApp() to list panes: an error from opening is passed on as it is, while a
// pane that opened but is no list is a usage error. Callers can therefore use pane() without a
// null check right after a success. They write **opened because the Expected holds a pointer.
platform::Expected<SettingsApp*> openApp(const GlobalOptions& options,
                                         const std::string& paneName) {
  auto app = openSettingsApp(options, paneName);
  if (app && !(*app)->pane()) {
    throw UsageError{"the " + paneName + " pane is not a list of rows (see zephlo history --help)"};
  }
  return app;
}

// Commands call this before opening the device, so a mistyped pane name ends as a usage error
// without loading the bundle.
void checkPane(const std::string& pane) {
  for (const auto& name : SettingsApp::paneNames()) {
    if (name == pane) return;
  }
  std::string list;
  for (const auto& name : SettingsApp::paneNames()) list += (list.empty() ? "" : ", ") + name;
  throw UsageError{"unknown pane \"" + pane + "\" (panes: " + list + ")"};
}

// ", did you mean "enabled"? (keys: enabled, sound, ...)": the pane's keys, nearest first.
std::string unknownKeyHint(const std::string& key, const std::vector<std::string>& keys) {
  // With no near name the question is dropped and just the key list remains; with no keys at all
  // the text says so instead of printing an empty list.
  const auto near = nearestNames(key, keys);
  std::string list;
  for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
  return (near.empty() ? "" : ", did you mean" + quotedAlternatives(near) + "?") +
         (keys.empty() ? " (it has no keys)" : " (keys: " + list + ")");
}

Outcome runRows(const GlobalOptions& options, const SettingsOptions& s) {
  checkPane(s.pane);
  auto opened = openApp(options, s.pane);
  if (!opened) return Outcome::notDone(opened.error());
  SettingsApp& app = **opened;
  // The rows are read while effects are still held, because filling them runs the pane's getters;
  // whatever those cause is shown after the read and before the table.
  auto rows = app.rows();
  releaseEffects();
  if (options.json) {
    std::vector<JsonObjectLine> list;
    list.reserve(rows.size());
    for (const auto& r : rows) list.push_back(rowJson(r));
    JsonObjectLine line{{"pane", Value(s.pane)}};
    writeLine(line.add("rows", list).line());
  } else {
    // Group headers are rows of the table but no settings: counted apart.
    const auto groups = static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const RowView& r) { return r.kind == "group"; }));
    // Seven rows of which two are groups give "5 rows in 2 groups"; a pane without groups gives
    // just "5 rows".
    const std::size_t settingRows = rows.size() - groups;
    std::string count = std::to_string(settingRows) + (settingRows == 1 ? " row" : " rows");
    if (groups > 0) count += " in " + std::to_string(groups) + (groups == 1 ? " group" : " groups");
    writeLinef("%s pane, %s", printable(s.pane).c_str(), count.c_str());
    for (const auto& r : rows) writeLine(rowText(r));
  }
  return Outcome::done();
}

// The user's input for a row, typed as the row's control gives it; a UsageError naming what the
// control allows when it cannot give that.
Value parseForRow(const RowView& r, const std::string& text) {
  // The row's control, not the look of the text, decides the type of the value. The error text is
  // worded to follow the quoted key.
  const RowValue typed = rowValueFromText(rowControlOf(*r.specifier), text);
  if (!typed.value) throw UsageError{"\"" + r.key + "\" " + typed.error};
  return *typed.value;
}

Outcome runSet(const GlobalOptions& options, const SettingsOptions& s) {
  checkPane(s.pane);
  auto opened = openApp(options, s.pane);
  if (!opened) return Outcome::notDone(opened.error());
  SettingsApp& app = **opened;
  auto rows = app.rows();
  // Points into the rows vector, which must stay unchanged while this is in use. The read-back
  // further down makes a vector of its own.
  const RowView* row = nullptr;
  for (const auto& r : rows) {
    // There is no break, so if two rows share a key the last one is set.
    if (!r.key.empty() && r.key == s.key) row = &r;
  }
  if (!row) {
    std::vector<std::string> keys;
    for (const auto& r : rows) {
      // Rows may share a key, and the hint should name it once.
      if (!r.key.empty() && std::find(keys.begin(), keys.end(), r.key) == keys.end())
        keys.push_back(r.key);
    }
    throw UsageError{"the " + s.pane + " pane has no row with the key \"" + s.key + "\"" +
                     unknownKeyHint(s.key, keys)};
  }
  // Parsing comes before the release and before the setter, so a value the control can't give
  // throws with nothing changed on the device.
  Value value = parseForRow(*row, s.value);
  releaseEffects();

  // The setter runs inside changeAndWaitForRebuild(), so capturing locals by reference is fine.
  // The row's shared specifier stays valid even when the pane swaps its list for a new one.
  auto pane = app.pane();
  // The pane's own change signal comes back; a pane that follows it rebuilds its rows.
  if (app.changeAndWaitForRebuild([&] { pane->setValueForSpecifier(value, row->specifier); })) {
    showEffect(options.mode(), platform::effect::RowsReloaded{s.pane});
  }
  // Delayed work may still change the value, so it runs before the read-back.
  app.drainDelayedWork();
  // Rows are read afresh because a rebuild may have replaced them. What prints is the getter's
  // answer, not the typed text, so a setter that adjusts or ignores the value shows here. If the
  // key has gone from the pane, nothing prints and the command still succeeds.
  for (const auto& r : app.rows()) {
    if (r.key == s.key) {
      say(options, {{"key", s.key}, {"value", r.value ? *r.value : Value()}},
          printable(s.key) + " = " + shown(r.value ? *r.value : Value()));
    }
  }
  return Outcome::done();
}

}  // namespace

// Call this after the tap's action has run, with a pane open, since it looks at what the top
// controller is presenting at that moment. It starts from top() rather than pane(), so the
// controller need not be a list.
void answerPresented(const GlobalOptions& options, SettingsApp& app,
                     const std::optional<std::string>& choose) {
  auto pane = app.top();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(pane->presentedViewController());
  if (!alert) {
    if (choose) throw UsageError{"--choose given, but nothing was presented to choose from"};
    return;
  }
  if (!choose) return;  // shown and left unanswered
  // The first matching action wins, and its title may be given as shown or as its English
  // original.
  for (const auto& action : alert->actions()) {
    if (!app.matchesShown(action->title(), *choose)) continue;
    showEffect(options.mode(), platform::effect::ActionChosen{action->title()});
    // Dismissed before the handler runs, so that anything the handler presents in turn is not
    // taken down with this alert.
    pane->dismissPresented();
    if (action->handler()) action->handler()(action);
    return;
  }
  std::string titles;
  for (const auto& action : alert->actions())
    titles += (titles.empty() ? "" : ", ") + action->title();
  throw UsageError{"no action titled \"" + *choose + "\" (actions: " + titles + ")"};
}

namespace {

Outcome runTap(const GlobalOptions& options, const SettingsOptions& s) {
  checkPane(s.pane);
  auto opened = openApp(options, s.pane);
  if (!opened) return Outcome::notDone(opened.error());
  SettingsApp& app = **opened;
  const RowView* row = nullptr;
  auto rows = app.rows();
  for (const auto& r : rows) {
    // Switches, text fields and other kinds are passed over even when their label matches. The
    // search runs to the end, so the last of several equal labels is tapped.
    if ((r.kind == "button" || r.kind == "link") && app.matchesShown(r.label, s.label)) row = &r;
  }
  if (!row) {
    std::vector<std::string> labels;
    for (const auto& r : rows) {
      if (r.kind == "button" || r.kind == "link") labels.push_back(r.label);
    }
    const auto near = nearestNames(s.label, labels);
    std::string list;
    for (const auto& l : labels) list += (list.empty() ? "" : ", ") + l;
    throw UsageError{"the " + s.pane + " pane has no button or link \"" + s.label + "\"" +
                     (near.empty() ? "" : ", did you mean" + quotedAlternatives(near) + "?") +
                     " (" + list + ")"};
  }
  // Checked before the release and the tap, so a refused --choose leaves the row untapped.
  if (s.choose && row->kind != "button")
    throw UsageError{"--choose is for buttons that present a choice"};
  releaseEffects();
  auto pane = app.pane();
  if (row->kind == "button") {
    // The action must run first, as it is what presents the alert that answerPresented() looks
    // for.
    pane->performButtonAction(row->specifier);
    answerPresented(options, app, s.choose);
  } else {
    if (auto linked = app.openLink(row->specifier); !linked) {
      return Outcome::notDone(linked.error());
    }
    showEffect(options.mode(), platform::effect::PaneOpened{row->detail});
  }
  app.drainDelayedWork();
  return Outcome::done();
}

// Works on the pane's specifiers directly instead of RowView copies, and takes text field rows
// alone: the key of a switch is reported as unknown here, though "set" would accept it.
Outcome runEdit(const GlobalOptions& options, const SettingsOptions& s) {
  checkPane(s.pane);
  auto opened = openApp(options, s.pane);
  if (!opened) return Outcome::notDone(opened.error());
  SettingsApp& app = **opened;
  auto pane = app.pane();
  std::shared_ptr<PSSpecifier> row;
  for (const auto& r : *pane->specifiers()) {
    if (r->cellType() == PSEditTextCell && r->textProperty("key") == s.key) row = r;
  }
  if (!row) {
    std::vector<std::string> keys;
    for (const auto& r : *pane->specifiers()) {
      if (r->cellType() == PSEditTextCell) keys.push_back(r->textProperty("key"));
    }
    throw UsageError{"the " + s.pane + " pane has no text field with the key \"" + s.key + "\"" +
                     unknownKeyHint(s.key, keys)};
  }
  // The parse serves as a check of the text; its result is not used further, and the text itself
  // is what gets stored.
  const RowValue typed = rowValueFromText(rowControlOf(*row), s.value);
  if (!typed.value) throw UsageError{"\"" + s.key + "\" " + typed.error};
  releaseEffects();
  // The user taps the field (its cell is made), types, and presses return.
  auto path = pane->indexPathForSpecifier(row);
  auto cell = std::dynamic_pointer_cast<PSEditableTableCell>(
      pane->table()->cellForRow(path.value_or(NSIndexPath{})));
  // Skipped when the table gives another kind of cell or the cell has no field; the setter below
  // stores the text either way.
  if (cell && cell->textField()) cell->textField()->setText(s.value);
  pane->setValueForSpecifier(Value(s.value), row);
  // Counted right before the return key, so that an end of editing caused by the steps above is
  // not credited to it. A count going from 0 to 1 means that return closed the keyboard.
  const int before = pane->view()->endEditingCount();
  pane->performSelector("_returnKeyPressed:", nullptr);
  if (pane->view()->endEditingCount() > before) {
    showEffect(options.mode(), platform::effect::EditingEnded{});
  }
  app.drainDelayedWork();
  say(options, {{"key", s.key}, {"value", pane->valueForSpecifier(row)}},
      printable(s.key) + " = " + shown(pane->valueForSpecifier(row)));
  return Outcome::done();
}

Outcome runWifi(const GlobalOptions& options, const SettingsOptions& s) {
  checkPane(s.pane);
  auto opened = openApp(options, s.pane);
  if (!opened) return Outcome::notDone(opened.error());
  SettingsApp& app = **opened;
  // The button is found by its place at the right of the navigation bar, and its title is not
  // compared. A pane without one is a usage error, raised before the release.
  auto item = app.pane()->navigationItem().rightBarButtonItem();
  if (!item) throw UsageError{"the " + s.pane + " pane has no \"Wi-Fi\" button"};
  releaseEffects();
  item->tap();
  app.drainDelayedWork();
  return Outcome::done();
}

}  // namespace

// Each subcommand gets its options on the heap, because CLI11 keeps references to the fields and
// writes to them when it parses, after this function has returned. Exactly one subcommand must be
// given.
void addSettingsCommand(CLI::App& app, CommandTable& table) {
  CLI::App* settings = app.add_subcommand("settings", "The Settings app: the Zephlo X panes");
  settings->require_subcommand(1);
  const std::string panes = "Pane: root, white, black, wifi, bluetooth, history";

  auto rowsOpts = std::make_shared<SettingsOptions>();
  CLI::App* rows = settings->add_subcommand("rows", "Every row of a pane with its value");
  // Not marked required, unlike the pane of the other subcommands, so leaving it out keeps the
  // default "root".
  rows->add_option("pane", rowsOpts->pane, panes + " (default root)");
  table.add(rows, withOptions(rowsOpts, runRows));

  auto setOpts = std::make_shared<SettingsOptions>();
  CLI::App* set = settings->add_subcommand("set", "Give a row a new value, as the user would");
  set->add_option("pane", setOpts->pane, panes)->required();
  set->add_option("key", setOpts->key, "The row's key")->required();
  set->add_option("value", setOpts->value,
                  "true/false for a switch, an integer for a choice, a number for a slider, text "
                  "for a text field")
      ->required();
  table.add(set, withOptions(setOpts, runSet));

  auto tapOpts = std::make_shared<SettingsOptions>();
  CLI::App* tap = settings->add_subcommand("tap", "Tap a button or link row");
  tap->add_option("pane", tapOpts->pane, panes)->required();
  tap->add_option("label", tapOpts->label, "The row's label, as shown")->required();
  tap->add_option("--choose", tapOpts->choose, "Answer what the tap presents with this action");
  table.add(tap, withOptions(tapOpts, runTap));

  auto editOpts = std::make_shared<SettingsOptions>();
  CLI::App* edit = settings->add_subcommand(
      "edit", "Type a text into a text field row and press return, as the user would");
  edit->add_option("pane", editOpts->pane, panes)->required();
  edit->add_option("key", editOpts->key, "The text field's key")->required();
  edit->add_option("text", editOpts->value, "The text, stored exactly as typed")->required();
  table.add(edit, withOptions(editOpts, runEdit));

  auto wifiOpts = std::make_shared<SettingsOptions>();
  CLI::App* wifi = settings->add_subcommand("wifi", "Tap the navigation bar's \"Wi-Fi\" button");
  wifi->add_option("pane", wifiOpts->pane, panes)->required();
  table.add(wifi, withOptions(wifiOpts, runWifi));
}

}  // namespace zephlo::host
