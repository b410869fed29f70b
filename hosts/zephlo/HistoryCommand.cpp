// zephlo history: the network history viewer, as the user uses it: the lines, copying one,
// deleting one with a swipe, and clearing all with the trash button.

#include "Command.h"
#include "JsonValue.h"
#include "NumberOptions.h"
#include "Output.h"
#include "SettingsApp.h"
#include "foundation/Effects.h"
#include "uikit/UITableView.h"
#include "uikit/UITableViewCell.h"

namespace zephlo::host {
namespace {

struct HistoryOptions {
  long row = -1;
  std::optional<std::string> choose;
};

// The app is borrowed, not owned; the controller and the table are shared, so they stay alive as
// long as the Viewer does.
struct Viewer {
  SettingsApp* app;
  std::shared_ptr<UIViewController> controller;
  std::shared_ptr<UITableView> table;
};

Viewer openViewer(const GlobalOptions& options) {
  auto& app = openSettingsApp(options, "history");
  auto controller = app.top();
  auto table = std::dynamic_pointer_cast<UITableView>(controller->view());
  // The commands below use the table and its data source without testing them again, so both are
  // settled here.
  if (!table || !table->dataSource()) throw std::runtime_error("the history viewer shows no table");
  return {&app, controller, table};
}

// Reads section 0 through the table's own cells, so the result is what the viewer shows. A row
// without a cell or label gives an empty text, which keeps each index equal to its row number.
std::vector<std::string> linesOf(UITableView& table) {
  std::vector<std::string> lines;
  const long n = table.numberOfRows(0);
  for (long i = 0; i < n; ++i) {
    auto cell = table.cellForRow({0, i});
    lines.push_back(cell && cell->textLabel() ? cell->textLabel()->text() : "");
    table.enqueueReusableCell(cell);
  }
  return lines;
}

// Needs the open viewer, since the upper bound is the number of rows it has now. With 3 rows, 0 to
// 2 pass and 3 is refused with "no row 3 (rows 0 to 2)".
void checkRow(const Viewer& v, long row) {
  const long n = v.table->numberOfRows(0);
  if (row < 0 || row >= n) {
    throw UsageError{
        "no row " + std::to_string(row) +
        (n == 0 ? " (the history is empty)" : " (rows 0 to " + std::to_string(n - 1) + ")")};
  }
}

int runList(const GlobalOptions& options) {
  auto v = openViewer(options);
  auto lines = linesOf(*v.table);
  // The lines are already read, so whatever effects opening and reading caused are printed ahead
  // of the list.
  releaseEffects();
  if (options.json) {
    writeLine(jsonLine({{"lines", lines}}));
  } else if (lines.empty()) {
    writeLine("(no history)");
  } else {
    for (size_t i = 0; i < lines.size(); ++i)
      writeLinef("%4zu  %s", i, printable(lines[i]).c_str());
  }
  return kExitOk;
}

int runCopy(const GlobalOptions& options, const HistoryOptions& h) {
  auto v = openViewer(options);
  checkRow(v, h.row);
  // Released only after checkRow, so that a refused row prints its error and no effects.
  releaseEffects();
  // A long press shows the edit menu; the user picks Copy.
  auto* delegate = v.table->delegate();
  const NSIndexPath path{0, h.row};
  // The delegate is asked in two steps, whether the row has a menu and whether Copy is on it, and
  // the action runs only when both say yes.
  if (delegate && delegate->tableViewShouldShowMenuForRowAtIndexPath(*v.table, path) &&
      delegate->tableViewCanPerformAction(*v.table, "copy:", path, nullptr)) {
    delegate->tableViewPerformAction(*v.table, "copy:", path, nullptr);
  }
  return kExitOk;
}

// Success is judged by the effects seen during the deletion, not by the row count: a file-written
// effect with "ok" true means that the line was deleted.
int runDelete(const GlobalOptions& options, const HistoryOptions& h) {
  auto v = openViewer(options);
  checkRow(v, h.row);
  // Taken before the deletion, because afterwards the same index names another row or none. The
  // index is in range thanks to checkRow.
  const std::string line = linesOf(*v.table)[static_cast<size_t>(h.row)];
  releaseEffects();
  // The viewer writes the file only when the line could be told for sure in it.
  bool wrote = false;
  // Setting an empty sink is the way to get hold of the installed one, so that the sink below can
  // pass every effect on to it.
  auto printer = platform::setEffectSink({});
  platform::setEffectSink([&](const platform::Effect& e) {
    if (e.kind == "file-written") {
      const platform::Value* ok = platform::find(e.fields, "ok");
      // One successful write is enough, and a later failed one does not undo it. Unlike in the
      // printer, a missing "ok" does not count as success here.
      wrote = wrote || (ok && *ok == platform::Value(true));
    }
    if (printer) printer(e);
  });
  v.table->dataSource()->tableViewCommitEditingStyle(*v.table, UITableViewCellEditingStyleDelete,
                                                     {0, h.row});
  // The temporary sink refers to local variables of this function, so the earlier one goes back
  // before they are gone.
  platform::setEffectSink(printer);
  const auto lines = linesOf(*v.table);
  if (wrote) {
    say(options, {{"deleted", line}, {"lines", lines}},
        "deleted row " + std::to_string(h.row) + ": " + printable(line) + "; " +
            std::to_string(lines.size()) + " lines left");
    return kExitOk;
  }
  // The JSON form has the same two keys as on success, with "deleted" null, so a reader can tell
  // the outcomes apart by that value as well as by the exit code.
  say(options, {{"deleted", nullptr}, {"lines", lines}},
      "nothing deleted: row " + std::to_string(h.row) +
          " could not be told for sure in the file as it is now; the viewer shows the file "
          "again (" +
          std::to_string(lines.size()) + " lines)");
  return kExitFailure;
}

int runClear(const GlobalOptions& options, const HistoryOptions& h) {
  auto v = openViewer(options);
  releaseEffects();
  auto trash = v.controller->navigationItem().rightBarButtonItem();
  if (!trash) throw std::runtime_error("the history viewer has no trash button");
  trash->tap();
  answerPresented(options, *v.app, h.choose);
  // Read after the alert has been dealt with, so the lines and the count are those the table has
  // at that point.
  say(options, {{"lines", linesOf(*v.table)}},
      std::to_string(v.table->numberOfRows(0)) + " lines shown");
  return kExitOk;
}

}  // namespace

void addHistoryCommand(CLI::App& app, CommandTable& table) {
  CLI::App* history = app.add_subcommand("history", "The network history viewer");
  history->require_subcommand(1);

  // The options live on the heap and are shared with the handler: CLI11 writes into them when it
  // parses, which is after this function has returned.
  auto listOpts = std::make_shared<HistoryOptions>();
  table.add(history->add_subcommand("list", "The lines, in stored order, numbered from 0"),
            withOptions(listOpts,
                        [](const GlobalOptions& o, const HistoryOptions&) { return runList(o); }));

  auto copyOpts = std::make_shared<HistoryOptions>();
  CLI::App* copy =
      history->add_subcommand("copy", "Copy row N to the pasteboard (long press, Copy)");
  // Only the form of the number can be checked while parsing; whether the row exists is left to
  // checkRow.
  copy->add_option("row", copyOpts->row, "The row, from 0")->required()->check(wholeNumber());
  table.add(copy, withOptions(copyOpts, runCopy));

  auto deleteOpts = std::make_shared<HistoryOptions>();
  CLI::App* del = history->add_subcommand("delete", "Delete row N (swipe, Delete)");
  del->add_option("row", deleteOpts->row, "The row, from 0")->required()->check(wholeNumber());
  table.add(del, withOptions(deleteOpts, runDelete));

  auto clearOpts = std::make_shared<HistoryOptions>();
  CLI::App* clear = history->add_subcommand("clear", "Press the trash button and answer its alert");
  clear->add_option("--choose", clearOpts->choose, "OK or Cancel (unanswered without it)");
  table.add(clear, withOptions(clearOpts, runClear));
}

}  // namespace zephlo::host
