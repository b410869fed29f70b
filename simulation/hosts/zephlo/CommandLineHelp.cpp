#include "hosts/zephlo/CommandLineHelp.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/SettingsApp.h"
#include "prefcontract/SignalNames.h"

namespace zephlo::host {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before the previous is needed for a swap.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::vector<std::string> nearestNames(std::string_view word,
                                      const std::vector<std::string>& candidates) {
  const std::size_t allowed = word.size() <= 5 ? 1 : word.size() <= 8 ? 2 : 3;
  std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, index
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::size_t d = editDistance(word, candidates[i]);
    if (d <= allowed && d < std::max(word.size(), candidates[i].size())) near.emplace_back(d, i);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (const auto& [d, i] : near) {
    if (names.size() == 3 || d > near.front().first) break;
    names.push_back(candidates[i]);
  }
  if (names.empty() && word.size() >= 2) {
    for (const auto& c : candidates) {
      if (c.size() > word.size() && c.starts_with(word) && names.size() < 3) names.push_back(c);
    }
  }
  return names;
}

std::string quotedAlternatives(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or" : ",";
    text += " \"" + printable(names[i]) + "\"";
  }
  return text;
}

std::string commandLineOf(const CLI::App* command) {
  std::string path;
  for (const CLI::App* c = command; c && c->get_parent(); c = c->get_parent())
    path = c->get_name() + (path.empty() ? "" : " " + path);
  return path.empty() ? "zephlo" : "zephlo " + path;
}

namespace {

bool visible(const CLI::App* command) { return !command->get_group().empty(); }

std::vector<CLI::App*> visibleSubcommands(CLI::App* command) {
  return command->get_subcommands([](CLI::App* c) { return visible(c); });
}

std::vector<std::string> namesOf(const std::vector<CLI::App*>& commands) {
  std::vector<std::string> names;
  for (const CLI::App* c : commands) names.push_back(c->get_name());
  return names;
}

std::string joinedWith(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : separator) + n;
  return text;
}

// "a, b or c", for lists of what is allowed.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

CLI::App* deepestParsed(CLI::App* app) {
  for (;;) {
    auto parsed = app->get_subcommands();
    if (parsed.empty()) return app;
    app = parsed.front();
  }
}

// The commands an option given here can belong to: this one and, since every command passes
// what it does not know to its parent, each one above it.
std::vector<CLI::App*> optionScope(CLI::App* command) {
  std::vector<CLI::App*> scope;
  for (CLI::App* c = command; c; c = c->get_fallthrough() ? c->get_parent() : nullptr)
    scope.push_back(c);
  return scope;
}

struct OptionInfo {
  std::vector<std::string> names;  // --long and -s forms
  bool takesValue = false;
  bool takesPath = false;            // a file or directory: completed with file names
  std::vector<std::string> choices;  // from a CLI::IsMember check, else empty
};

std::vector<std::string> choicesOf(CLI::Option* option) {
  // A set check describes itself as "{a,b,c}"; the values are plain words here.
  for (int i = 0;; ++i) {
    const CLI::Validator* check = nullptr;
    try {
      check = option->get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      return {};
    }
    std::string text = check->get_description();
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') continue;
    std::vector<std::string> choices;
    std::string item;
    for (char c : text.substr(1, text.size() - 2)) {
      if (c == ',') {
        choices.push_back(item);
        item.clear();
      } else {
        item += c;
      }
    }
    choices.push_back(item);
    return choices;
  }
}

std::vector<OptionInfo> optionsVisibleAt(CLI::App* command) {
  std::vector<OptionInfo> options;
  std::vector<std::string> seen;
  for (CLI::App* c : optionScope(command)) {
    for (CLI::Option* o : c->get_options()) {
      if (!o->nonpositional() || o->get_group().empty()) continue;
      OptionInfo info;
      for (const auto& n : o->get_lnames()) info.names.push_back("--" + n);
      for (const auto& n : o->get_snames()) info.names.push_back("-" + n);
      if (std::find(seen.begin(), seen.end(), info.names.front()) != seen.end()) continue;
      seen.push_back(info.names.front());
      info.takesValue = o->get_items_expected_min() > 0;
      info.choices = choicesOf(o);
      const std::string type = o->get_type_name();
      info.takesPath =
          type.find("DIR") != std::string::npos || type.find("FILE") != std::string::npos;
      options.push_back(std::move(info));
    }
  }
  return options;
}

std::vector<std::string> longOptionNames(CLI::App* command) {
  std::vector<std::string> names;
  for (const auto& o : optionsVisibleAt(command)) {
    for (const auto& n : o.names) names.push_back(n);
  }
  return names;
}

// Where below `command` a command of this name lives ("cc tap" for "tap").
std::vector<std::string> pathsBelow(CLI::App* command, const std::string& name,
                                    const std::string& prefix = "") {
  std::vector<std::string> found;
  for (CLI::App* sub : visibleSubcommands(command)) {
    const std::string path = prefix.empty() ? sub->get_name() : prefix + " " + sub->get_name();
    if (!prefix.empty() && sub->get_name() == name) found.push_back(path);
    auto deeper = pathsBelow(sub, name, path);
    found.insert(found.end(), deeper.begin(), deeper.end());
  }
  return found;
}

std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

namespace {

// The command whose --help describes the option an error begins with ("--style: ..."): the one
// of the commands in reach that has it, else `command` itself.
const CLI::App* helpFor(CLI::App* command, const std::string& message) {
  if (!message.starts_with("-")) return command;
  const std::string name = message.substr(0, message.find_first_of(": "));
  for (CLI::App* c : optionScope(command)) {
    if (c->get_option_no_throw(name)) return c;
  }
  return command;
}

}  // namespace

std::string parseErrorLine(CLI::App& app, const CLI::ParseError& error) {
  CLI::App* command = deepestParsed(&app);
  const std::string where = commandLineOf(command);
  const std::string help = " (see " + commandLineOf(helpFor(command, error.what())) + " --help)";
  const auto subcommands = visibleSubcommands(command);
  const auto left = app.remaining(true);

  if (!left.empty()) {
    const std::string& word = left.front();
    if (word.size() > 1 && word.front() == '-') {
      const std::string name = word.substr(0, word.find('='));
      const auto near = nearestNames(name, longOptionNames(command));
      return where + ": unknown option \"" + printable(name) + "\"" +
             (near.empty() ? "" : ", did you mean" + quotedAlternatives(near) + "?") + help;
    }
    if (!subcommands.empty()) {
      auto near = nearestNames(word, namesOf(subcommands));
      if (near.empty()) near = pathsBelow(command, word);
      return where + ": unknown command \"" + printable(word) + "\"" +
             (near.empty() ? " (commands: " + joinedWith(namesOf(subcommands), ", ") + ")"
                           : ", did you mean" + quotedAlternatives(near) + "?") +
             help;
    }
    return where + ": unexpected argument \"" + printable(word) + "\"" + help;
  }
  if (!subcommands.empty() && dynamic_cast<const CLI::RequiredError*>(&error)) {
    return where + ": a command is required: " + listed(namesOf(subcommands)) + help;
  }
  return where + ": " + printable(oneLine(error.what())) + help;
}

namespace {

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string joined(const std::vector<std::string>& words) { return joinedWith(words, " "); }

struct Node {
  std::string path;  // "" for zephlo itself, "settings rows"
  CLI::App* command;
};

void collect(CLI::App* command, const std::string& path, std::vector<Node>& nodes) {
  nodes.push_back({path, command});
  for (CLI::App* sub : visibleSubcommands(command))
    collect(sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), nodes);
}

}  // namespace

std::string bashCompletionScript(
    CLI::App& app, const std::function<std::vector<std::string>(const std::string& positional)>&
                       positionalChoices) {
  std::vector<Node> nodes;
  collect(&app, "", nodes);

  std::string subs, options, valueOptions, pathOptions, choices, positionals;
  for (const auto& n : nodes) {
    const std::string label = "    " + shellQuoted(n.path);
    const auto names = namesOf(visibleSubcommands(n.command));
    if (!names.empty()) subs += label + ") REPLY=" + shellQuoted(joined(names)) + " ;;\n";
    std::vector<std::string> all, valued, paths;
    for (const auto& o : optionsVisibleAt(n.command)) {
      all.insert(all.end(), o.names.begin(), o.names.end());
      if (!o.takesValue) continue;
      valued.insert(valued.end(), o.names.begin(), o.names.end());
      if (o.takesPath) paths.insert(paths.end(), o.names.begin(), o.names.end());
      if (o.choices.empty()) continue;
      for (const auto& name : o.names) {
        choices += "    " + shellQuoted(n.path + "|" + name) +
                   ") REPLY=" + shellQuoted(joined(o.choices)) + " ;;\n";
      }
    }
    options += label + ") REPLY=" + shellQuoted(joined(all)) + " ;;\n";
    if (!valued.empty())
      valueOptions += label + ") REPLY=" + shellQuoted(" " + joined(valued) + " ") + " ;;\n";
    if (!paths.empty())
      pathOptions += label + ") REPLY=" + shellQuoted(" " + joined(paths) + " ") + " ;;\n";
    int index = 0;
    for (CLI::Option* o : n.command->get_options()) {
      if (!o->get_positional()) continue;
      auto words = choicesOf(o);
      if (words.empty()) words = positionalChoices(o->get_name());
      if (!words.empty()) {
        positionals += "    " + shellQuoted(n.path + "|" + std::to_string(index)) +
                       ") REPLY=" + shellQuoted(joined(words)) + " ;;\n";
      }
      ++index;
    }
  }

  return "# bash completion for zephlo, made from its command tree by `zephlo completion bash`.\n"
         "\n"
         "_zephlo_subcommands() {\n  case \"$1\" in\n" +
         subs +
         "    *) REPLY='' ;;\n  esac\n}\n"
         "\n"
         "_zephlo_options() {\n  case \"$1\" in\n" +
         options +
         "    *) REPLY='' ;;\n  esac\n}\n"
         "\n"
         "# Options that take a value, each between spaces.\n"
         "_zephlo_value_options() {\n  case \"$1\" in\n" +
         valueOptions +
         "    *) REPLY='' ;;\n  esac\n}\n"
         "\n"
         "# Options whose value is a file or a directory, each between spaces.\n"
         "_zephlo_path_options() {\n  case \"$1\" in\n" +
         pathOptions +
         "    *) REPLY='' ;;\n  esac\n}\n"
         "\n"
         "# The choices of an option (\"path|--option\") or a positional (\"path|index\").\n"
         "_zephlo_choices() {\n  case \"$1\" in\n" +
         choices + positionals +
         "    *) REPLY='' ;;\n  esac\n}\n"
         "\n"
         R"(_zephlo() {
  local cur="${COMP_WORDS[COMP_CWORD]}" path="" word valueof="" REPLY i
  local -i positional=0
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${COMP_WORDS[i]}"
    if [[ $word == -?* ]]; then
      _zephlo_value_options "$path"
      if [[ $word != *=* && $REPLY == *" $word "* ]]; then
        if ((i + 1 == COMP_CWORD)); then
          valueof="$word"
          break
        fi
        ((i++))
      fi
      continue
    fi
    _zephlo_subcommands "$path"
    if [[ " $REPLY " == *" $word "* ]]; then
      path="${path:+$path }$word"
      positional=0
    else
      positional+=1
    fi
  done

  if [[ -n $valueof ]]; then
    _zephlo_choices "$path|$valueof"
    if [[ -n $REPLY ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$REPLY" -- "$cur")
      return 0
    fi
    # File names only where a file or a directory is asked for; other values are typed.
    _zephlo_path_options "$path"
    if [[ $REPLY == *" $valueof "* ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    _zephlo_options "$path"
    mapfile -t COMPREPLY < <(compgen -W "$REPLY" -- "$cur")
    return 0
  fi
  _zephlo_subcommands "$path"
  if [[ -z $REPLY ]]; then
    _zephlo_choices "$path|$positional"
  fi
  mapfile -t COMPREPLY < <(compgen -W "$REPLY" -- "$cur")
  return 0
}
complete -F _zephlo zephlo
)";
}

namespace {

// Text for a roff line: backslashes and hyphens escaped, and a line that would start with a
// control character protected.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out = "\\&" + out;
  return out;
}

void listCommands(CLI::App* command, std::string& page) {
  const auto subs = visibleSubcommands(command);
  if (subs.empty()) {
    std::string synopsis = "\\fB" + roff(commandLineOf(command)) + "\\fR";
    std::string own;
    for (CLI::Option* o : command->get_options()) {
      if (o->get_positional()) {
        const std::string name = "\\fI" + roff(o->get_name()) + "\\fR";
        synopsis += " " + (o->get_required() ? name : "[" + name + "]");
      } else if (o->nonpositional() && !o->get_group().empty() && o != command->get_help_ptr()) {
        own += ".TP\n.B " + roff(o->get_name()) + "\n" + roff(o->get_description()) + "\n";
      }
    }
    page += ".TP\n" + synopsis + "\n" + roff(command->get_description()) + "\n";
    if (!own.empty()) page += ".RS\n" + own + ".RE\n";
    return;
  }
  for (CLI::App* sub : subs) listCommands(sub, page);
}

}  // namespace

std::string globalOptionsLine(CLI::App& app) {
  std::string names;
  for (CLI::Option* o : app.get_options()) {
    if (!o->nonpositional() || o->get_group().empty() || o == app.get_help_ptr() ||
        o == app.get_version_ptr())
      continue;
    std::string name = o->get_name();
    if (o->get_items_expected_min() > 0) {
      const auto choices = choicesOf(o);
      std::string value = joinedWith(choices, "|");
      if (value.empty()) {
        // The value's name, as its check gives it ("DIR", "NUMBER > 0" as "NUMBER").
        const std::string described = o->get_validator()->get_description();
        value = described.substr(0, described.find(' '));
      }
      name += " " + (value.empty() ? std::string("VALUE") : value);
    }
    names += (names.empty() ? "" : ", ") + name;
  }
  return "Global options, before or after the command (described in " + commandLineOf(&app) +
         " --help): " + names;
}

void endHelpWithGlobalOptions(CLI::App& app) {
  const std::string line = globalOptionsLine(app);
  std::function<void(CLI::App*)> footAll = [&](CLI::App* command) {
    for (CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; })) {
      sub->footer(line);
      footAll(sub);
    }
  };
  footAll(&app);
}

std::string manualCommandsSection(CLI::App& app) {
  std::string page = "[COMMANDS]\n";
  for (CLI::App* sub : visibleSubcommands(&app)) listCommands(sub, page);
  return page;
}

void addCompletionCommand(CLI::App& app, CommandTable& table) {
  CLI::App* completion = app.add_subcommand("completion", "Print a shell's completion script");
  completion->group("");  // for the build and packagers, not for a person at the prompt
  completion->require_subcommand(1);
  const auto print = [](const std::string& text) {
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    return written ? Outcome::done() : Outcome::notDone();
  };
  table.add(completion->add_subcommand("bash", "The bash completion script"),
            [&app, print](const GlobalOptions&) {
              return print(bashCompletionScript(app, [](const std::string& positional) {
                if (positional == "pane") return SettingsApp::paneNames();
                // watch's signal names and switch apply's states.
                if (positional == "names")
                  return std::vector<std::string>(kAllSignals.begin(), kAllSignals.end());
                if (positional == "state") return std::vector<std::string>{"0", "1", "-1"};
                return std::vector<std::string>{};
              }));
            });
  table.add(completion->add_subcommand("manual", "The manual page's list of commands (help2man)"),
            [&app, print](const GlobalOptions&) { return print(manualCommandsSection(app)); });
}

}  // namespace zephlo::host
