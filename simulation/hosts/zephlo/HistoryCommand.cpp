// zephlo history: the network history viewer, as the user uses it: the lines, copying one,
// deleting one with a swipe, and clearing all with the trash button.

#include <charconv>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/EffectLedger.h"
#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/NumberOptions.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/SettingsApp.h"
#include "platform/plist/StringArrayRows.h"
#include "platform/plist/StringArrayViews.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

namespace zephlo::host {
namespace {

struct HistoryOptions {
  long row = -1;
  std::optional<std::string> choose;
};

struct Viewer {
  SettingsApp* app;
  std::shared_ptr<UIViewController> controller;
  std::shared_ptr<UITableView> table;
};

platform::Expected<Viewer> openViewer(const GlobalOptions& options) {
  auto app = openSettingsApp(options, "history");
  if (!app) return std::move(app).error();
  auto controller = (*app)->top();
  auto table = std::dynamic_pointer_cast<UITableView>(controller->view());
  if (!table || !table->dataSource())
    return platform::Error{{}, "the history viewer shows no table"};
  return Viewer{*app, controller, table};
}

// The text of one row, as its cell shows it.
std::string lineOf(UITableView& table, long row) {
  auto cell = table.cellForRow({0, row});
  std::string line = cell && cell->textLabel() ? cell->textLabel()->text() : "";
  table.enqueueReusableCell(cell);
  return line;
}

// The viewer's rows as views into the file, when it gives them (StringArrayViews.h): a long log
// is then printed without a cell for each of its lines.
const platform::StringArrayViews* rowTextsOf(const Viewer& v) {
  const auto* rows = dynamic_cast<const platform::StringArrayRows*>(v.controller.get());
  const platform::StringArrayViews* texts = rows ? rows->rowTexts() : nullptr;
  if (texts && static_cast<long>(texts->size()) != v.table->numberOfRows(0)) return nullptr;
  return texts;
}

std::vector<std::string> linesOf(const Viewer& v) {
  std::vector<std::string> lines;
  const long n = v.table->numberOfRows(0);
  lines.reserve(static_cast<size_t>(n));
  if (const auto* texts = rowTextsOf(v)) {
    for (size_t i = 0; i < texts->size(); ++i) lines.push_back(texts->text(i));
    return lines;
  }
  for (long i = 0; i < n; ++i) lines.push_back(lineOf(*v.table, i));
  return lines;
}

// Text output: each row as "%4zu  line", printed in blocks of whole lines.
void printRows(const Viewer& v) {
  constexpr size_t kBlock = size_t{1} << 20;
  const long n = v.table->numberOfRows(0);
  const auto* texts = rowTextsOf(v);
  std::string out;
  out.reserve(kBlock + 4096);
  std::string scratch;
  std::string cellText;
  for (long i = 0; i < n; ++i) {
    char number[24];
    const auto [end, ec] = std::to_chars(number, number + sizeof number, i);
    const size_t digits = static_cast<size_t>(end - number);
    if (digits < 4) out.append(4 - digits, ' ');
    out.append(number, digits);
    out += "  ";
    if (texts) {
      appendPrintable(out, texts->text(static_cast<size_t>(i), scratch));
    } else {
      cellText = lineOf(*v.table, i);
      appendPrintable(out, cellText);
    }
    out += '\n';
    if (out.size() >= kBlock) {
      writeLines(out);
      out.clear();
    }
  }
  writeLines(out);
}

void checkRow(const Viewer& v, long row) {
  const long n = v.table->numberOfRows(0);
  if (row < 0 || row >= n) {
    throw UsageError{
        "no row " + std::to_string(row) +
        (n == 0 ? " (the history is empty)" : " (rows 0 to " + std::to_string(n - 1) + ")")};
  }
}

Outcome runList(const GlobalOptions& options) {
  auto opened = openViewer(options);
  if (!opened) return Outcome::notDone(opened.error());
  const Viewer& v = *opened;
  releaseEffects();
  if (options.json) {
    writeLine(JsonObjectLine().add("lines", linesOf(v)).line());
  } else if (v.table->numberOfRows(0) == 0) {
    writeLine("(no history)");
  } else {
    printRows(v);
  }
  return Outcome::done();
}

Outcome runCopy(const GlobalOptions& options, const HistoryOptions& h) {
  auto opened = openViewer(options);
  if (!opened) return Outcome::notDone(opened.error());
  const Viewer& v = *opened;
  checkRow(v, h.row);
  releaseEffects();
  // A long press shows the edit menu; the user picks Copy.
  auto* delegate = v.table->delegate();
  const NSIndexPath path{0, h.row};
  if (delegate && delegate->tableViewShouldShowMenuForRowAtIndexPath(*v.table, path) &&
      delegate->tableViewCanPerformAction(*v.table, "copy:", path, nullptr)) {
    delegate->tableViewPerformAction(*v.table, "copy:", path, nullptr);
  }
  return Outcome::done();
}

Outcome runDelete(const GlobalOptions& options, const HistoryOptions& h) {
  auto opened = openViewer(options);
  if (!opened) return Outcome::notDone(opened.error());
  const Viewer& v = *opened;
  checkRow(v, h.row);
  const std::string line = lineOf(*v.table, h.row);
  releaseEffects();
  // The viewer writes the file only when the line could be told for sure in it; the command's
  // effects say whether it wrote, or tried to and failed.
  const EffectLedger::Writes before = commandEffects().writes();
  v.table->dataSource()->tableViewCommitEditingStyle(*v.table, UITableViewCellEditingStyleDelete,
                                                     {0, h.row});
  const EffectLedger::Writes after = commandEffects().writes();
  const bool wrote = after.done > before.done;
  const bool writeFailed = after.failed > before.failed;
  // Only --json prints the lines; text output gives their number.
  const long left = v.table->numberOfRows(0);
  const auto lines = options.json ? linesOf(v) : std::vector<std::string>{};
  if (wrote) {
    say(options, JsonObjectLine{{"deleted", line}}.add("lines", lines),
        "deleted row " + std::to_string(h.row) + ": " + printable(line) + "; " +
            std::to_string(left) + " lines left");
    return Outcome::done();
  }
  // The line was told but could not be written out: the write's failure is the command's (its
  // effect line said why, main says it again as the outcome), not a line that could not be told.
  if (writeFailed) {
    say(options, JsonObjectLine{{"deleted", platform::Value()}}.add("lines", lines),
        "nothing deleted: row " + std::to_string(h.row) + " could not be written out (" +
            std::to_string(left) + " lines)");
    return Outcome::done();
  }
  say(options, JsonObjectLine{{"deleted", platform::Value()}}.add("lines", lines),
      "nothing deleted: row " + std::to_string(h.row) +
          " could not be told for sure in the file as it is now; the viewer shows the file "
          "again (" +
          std::to_string(left) + " lines)");
  return Outcome::notDone();
}

Outcome runClear(const GlobalOptions& options, const HistoryOptions& h) {
  auto opened = openViewer(options);
  if (!opened) return Outcome::notDone(opened.error());
  const Viewer& v = *opened;
  releaseEffects();
  auto trash = v.controller->navigationItem().rightBarButtonItem();
  if (!trash) return Outcome::notDone("the history viewer has no trash button");
  trash->tap();
  answerPresented(options, *v.app, h.choose);
  say(options,
      JsonObjectLine().add("lines", options.json ? linesOf(v) : std::vector<std::string>{}),
      std::to_string(v.table->numberOfRows(0)) + " lines shown");
  return Outcome::done();
}

}  // namespace

void addHistoryCommand(CLI::App& app, CommandTable& table) {
  CLI::App* history = app.add_subcommand("history", "The network history viewer");
  history->require_subcommand(1);

  auto listOpts = std::make_shared<HistoryOptions>();
  table.add(history->add_subcommand("list", "The lines, in stored order, numbered from 0"),
            withOptions(listOpts,
                        [](const GlobalOptions& o, const HistoryOptions&) { return runList(o); }));

  auto copyOpts = std::make_shared<HistoryOptions>();
  CLI::App* copy =
      history->add_subcommand("copy", "Copy row N to the pasteboard (long press, Copy)");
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
