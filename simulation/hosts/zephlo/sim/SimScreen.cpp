/*
 * Reads the Settings app's live controllers, views and cells and writes what they hold as JSON for
 * the page. screenJson picks one of three shapes: home when no controller is on top, a list with
 * header and sections when the app has a pane, and the history lines when the controller on top is
 * no list pane. presentedJson and modalJson both look at what is presented over that controller:
 * the first says what to draw, the second which actions may answer it. Nothing is kept between
 * calls, so each answer follows the app as it is then.
 */
#include "hosts/zephlo/sim/SimScreen.h"

#include <string>

#include "hosts/zephlo/JsonValue.h"
#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/safari/SFSafariViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITableViewCell.h"

namespace zephlo::host {
namespace {

// A default SimJson is null, so the page gets null for an empty text and cannot tell it from one
// never set.
SimJson textOrNull(const std::string& t) { return t.empty() ? SimJson() : SimJson(t); }

// The navigation bar of the controller on top, and the switches' tint inside it.
void addNavigation(SimJson& screen, UIViewController& top) {
  auto& nav = top.navigationItem();
  screen["title"] = textOrNull(nav.title());
  // The cast gives null for a title view that is no image view as well as for none, and the page
  // then has only the title.
  auto logo = std::dynamic_pointer_cast<UIImageView>(nav.titleView());
  screen["titleImage"] = logo ? imageJson(logo->image()) : SimJson();
  if (auto right = nav.rightBarButtonItem()) {
    // Only the trash item is named by its system item; any other button is sent by its title, as
    // it is, even when that is empty.
    screen["rightButton"] = right->systemItem() == UIBarButtonSystemItemTrash
                                ? SimJson{{"systemItem", "trash"}}
                                : SimJson{{"title", right->title()}};
  } else {
    screen["rightButton"] = nullptr;
  }
  // Looked up by the controller's class and not read from a switch, so it is sent for a pane
  // without switches too.
  screen["switchOnTint"] = colorJson(UISwitch::onTintColorInside(top.objcClass()));
}

// The history viewer: a table of lines, no rows of settings.
void addHistory(SimJson& screen, UIViewController& top) {
  // Replaces the "list" that screenJson put there before it knew that the top is no list pane.
  screen["kind"] = "history";
  auto table = std::dynamic_pointer_cast<UITableView>(top.view());
  SimJson lines = SimJson::array();
  // With no table the test stops before the row count is asked for, and the page gets an empty
  // list of lines.
  for (long i = 0; table && i < table->numberOfRows(0); ++i) {
    auto cell = table->cellForRow({0, i});
    lines.push_back(cell->textLabel()->text());
    // Handed back for reuse only after its text is in `lines`: a later cellForRow may fill the
    // same cell with another line.
    table->enqueueReusableCell(cell);
  }
  screen["lines"] = lines;
  screen["sections"] = SimJson::array();
  screen["header"] = nullptr;
}

// The pane's header: a view behind the table's rows holding two labels; null when it has none.
SimJson headerJson(PSListController& pane) {
  auto table = pane.table();
  if (!table) return nullptr;
  for (const auto& sub : table->subviews()) {
    // The header is known by its shape alone: it starts above the content's top and has exactly
    // two subviews. A view at y = -100 with two labels passes; a cell at y = 0 does not.
    if (sub->frame().origin.y >= 0 || sub->subviews().size() != 2) continue;
    auto title = std::dynamic_pointer_cast<UILabel>(sub->subviews()[0]);
    auto byline = std::dynamic_pointer_cast<UILabel>(sub->subviews()[1]);
    if (!title || !byline) continue;
    // An offset stays 0, which is centred, when no centre-Y constraint starts from that label;
    // with several, the last one counts.
    double titleY = 0, bylineY = 0;
    for (const auto& c : sub->constraints()) {
      if (c.firstAttribute != NSLayoutAttributeCenterY) continue;
      if (c.firstItem.lock() == title) titleY = c.constant;
      if (c.firstItem.lock() == byline) bylineY = c.constant;
    }
    // "height" is the whole header view; "visible" is the table's top inset, the room above the
    // first row in which a view at negative y can show.
    return {{"title", title->text()},
            {"byline", byline->text()},
            {"titleColor", colorJson(title->textColor())},
            {"bylineColor", colorJson(byline->textColor())},
            {"titleFont", title->font().fontName},
            {"titleSize", title->font().pointSize},
            {"bylineFont", byline->font().fontName},
            {"bylineSize", byline->font().pointSize},
            {"height", sub->frame().size.height},
            {"titleCenterY", titleY},
            {"bylineCenterY", bylineY},
            {"visible", table->contentInset().top}};
  }
  return nullptr;
}

// What the page draws of a row's cell beyond the row itself: a text field's clear button, a
// button's colours and images, as the table lays the cell out.
void addCell(SimJson& row, PSListController& pane, const RowView& r) {
  if (r.kind == "textField") {
    // Stays "never" when the pane has no table, the row no path or its cell no text field, so the
    // key is there for every text field row.
    long mode = UITextFieldViewModeNever;
    auto table = pane.table();
    auto path = pane.indexPathForSpecifier(r.specifier);
    if (auto cell = table && path
                        ? std::dynamic_pointer_cast<PSEditableTableCell>(table->cellForRow(*path))
                        : nullptr;
        cell && cell->textField()) {
      mode = cell->textField()->clearButtonMode();
    }
    row["clearButtonMode"] = mode;
    // The grey text an empty field shows: the row's own "placeholder", none unless it sets one.
    const std::string placeholder = r.specifier ? r.specifier->textProperty("placeholder") : "";
    row["placeholder"] = textOrNull(placeholder);
  }
  if (r.kind == "button") {
    // Without a cell none of these keys is added, which differs from a key that is null.
    if (auto cell = pane.cellForSpecifier(r.specifier)) {
      // Must come before the reads below: a colour or image that the cell sets during layout is
      // not there earlier.
      cell->layoutIfNeeded();
      row["textColor"] = colorJson(cell->textLabel()->textColor());
      row["detailColor"] =
          cell->detailTextLabel() ? colorJson(cell->detailTextLabel()->textColor()) : SimJson();
      row["icon"] = imageJson(cell->imageView()->image());
      auto accessory = std::dynamic_pointer_cast<UIImageView>(cell->accessoryView());
      row["accessoryImage"] = accessory ? imageJson(accessory->image()) : SimJson();
    }
  }
}

// A row of the pane; `id` is its place in the pane's rows, which actions name.
SimJson rowJson(std::size_t id, const RowView& r) {
  // The index counts group rows too, and SimSession::rowById uses it as an index into the pane's
  // specifiers, so app.rows() and the specifiers must keep one order.
  SimJson row{{"id", id}, {"kind", r.kind}, {"label", r.label}};
  row["key"] = textOrNull(r.key);
  row["value"] = r.value ? toJson(*r.value) : SimJson();
  row["default"] = toJson(r.defaultValue);
  row["subtitle"] = textOrNull(r.subtitle);
  row["cellClass"] = textOrNull(r.cellClass);
  row["detail"] = textOrNull(r.detail);
  // Both lists are left out for a row without titles, as the slider's four keys are for a row
  // without a slider.
  if (!r.titles.empty()) {
    row["titles"] = r.titles;
    SimJson values = SimJson::array();
    for (const auto& v : r.values) values.push_back(toJson(v));
    row["values"] = values;
  }
  if (r.slider) {
    row["min"] = toJson(r.slider->min);
    row["max"] = toJson(r.slider->max);
    row["segmentCount"] = toJson(r.slider->segmentCount);
    row["showValue"] = toJson(r.slider->showValue);
  }
  return row;
}

// The rows in sections: each group row starts one (its label the header, its footer the
// footer); rows before the first group are in a section without either.
SimJson sectionsJson(SettingsApp& app, PSListController& pane) {
  SimJson sections = SimJson::array();
  const std::vector<RowView> rows = app.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowView& r = rows[i];
    const bool group = r.kind == "group";
    // For the rows switch, group, button, the switch opens a section without header and goes in it
    // as id 0; the group opens the next, and the button goes there as id 2. Id 1 is the group's
    // and is not sent as a row.
    if (group || sections.empty()) {
      SimJson section{{"header", nullptr}, {"footer", nullptr}, {"rows", SimJson::array()}};
      if (group) {
        if (!r.label.empty()) section["header"] = r.label;
        if (!r.footer.empty()) section["footer"] = r.footer;
      }
      sections.push_back(section);
      // A group only opens its section; a first row that is no group goes on and is put in the
      // section just made.
      if (group) continue;
    }
    SimJson row = rowJson(i, r);
    addCell(row, pane, r);
    sections.back()["rows"].push_back(row);
  }
  return sections;
}

}  // namespace

SimJson colorJson(const std::optional<UIColor>& c) { return c ? toJson(c->asValue()) : SimJson(); }

// The path is joined as it stands, so it must begin with a slash: "/a/b.png" gives
// "/device/a/b.png". An image without a path gives null.
SimJson imageJson(const std::shared_ptr<UIImage>& image) {
  return image && !image->path().empty() ? SimJson("/device" + image->path()) : SimJson();
}

SimJson screenJson(SettingsApp& app) {
  auto top = app.top();
  // Home has no title, header or sections keys, so a reader must look at "kind" first.
  if (!top) return {{"kind", "home"}, {"pane", nullptr}, {"depth", 0}};
  SimJson screen{{"kind", "list"}, {"pane", SettingsApp::paneNameOf(*top)}, {"depth", app.depth()}};
  addNavigation(screen, *top);
  auto pane = app.pane();
  if (!pane) {
    addHistory(screen, *top);
    return screen;
  }
  screen["header"] = headerJson(*pane);
  screen["sections"] = sectionsJson(app, *pane);
  return screen;
}

SimJson presentedJson(const SettingsApp& app) {
  auto top = app.top();
  auto presented = top ? top->presentedViewController() : nullptr;
  if (auto alert = std::dynamic_pointer_cast<UIAlertController>(presented)) {
    SimJson j{{"kind", "alert"}};
    // Added after "kind", so a described field of that name would replace "alert".
    for (const auto& [k, v] : effectFields(alert->describe())) j[k] = toJson(v);
    return j;
  }
  if (auto browser = std::dynamic_pointer_cast<SFSafariViewController>(presented)) {
    return {{"kind", "browser"},
            {"url", browser->url().absoluteString},
            {"reader", browser->entersReaderIfAvailable()}};
  }
  return nullptr;
}

SimJson modalJson(const SettingsApp& app) {
  auto top = app.top();
  auto presented = top ? top->presentedViewController() : nullptr;
  if (auto alert = std::dynamic_pointer_cast<UIAlertController>(presented)) {
    // The style and the popover are told apart: a sheet shown as a popover has the kind "popover",
    // while its reason still says "action sheet".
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
    // act() sends "reason" as its refusal and looks for the action's type in "answers", so these
    // names must match the action table's spelling.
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

}  // namespace zephlo::host
