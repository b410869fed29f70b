// What the command line says when it is used wrongly, and what it tells a shell: the one line for
// a parse error (the word given, the nearest names that exist, the --help that covers the spot),
// near-miss suggestions for names a command checks itself (keys), and the bash completion script
// made from the command tree.
//
// Everything here reads the CLI11 tree as it stands after the commands have added themselves, so
// a new command, option or choice is suggested and completed without a word changed here. Hidden
// commands (group "") are neither suggested nor completed.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/zephlo/Command.h"

namespace zephlo::host {

// The optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring characters each count one ("setings" is 1 from "settings", "tpa" 1 from "tap").
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidates nearest to `word`: of those within a distance that grows with the word's length
// (one edit up to five characters, two up to eight, then three), the ones at the least distance,
// in the candidates' order, at most three; else those that `word` begins (two characters at
// least). Empty when nothing is near.
std::vector<std::string> nearestNames(std::string_view word,
                                      const std::vector<std::string>& candidates);

// ` "a", "b" or "c"` for messages ("did you mean" + this + "?").
std::string quotedAlternatives(const std::vector<std::string>& names);

// "zephlo settings set", the way a person types the command.
std::string commandLineOf(const CLI::App* command);

// The one line (no newline) for a parse error that is not a call for help or the version: it
// begins with the command reached ("zephlo cc: "), names the word that did not fit, suggests the
// nearest commands or options, and ends by pointing at that command's --help.
std::string parseErrorLine(CLI::App& app, const CLI::ParseError& error);

// "Global options, before or after the command (described in zephlo --help): --root DIR,
// --json, --style light|dark, ...": the options of `app` that every command takes, in one line.
std::string globalOptionsLine(CLI::App& app);

// Ends the --help of every command below `app` with globalOptionsLine, so that a command's page
// names what else it takes and where that is described.
void endHelpWithGlobalOptions(CLI::App& app);

// The bash completion script for the tree under `app`: commands, options (a command's own and
// those it inherits), the choices of options and positionals that declare them, files for other
// option values. `positionalChoices` gives the choices of positionals by name ("pane").
std::string bashCompletionScript(
    CLI::App& app, const std::function<std::vector<std::string>(const std::string& positional)>&
                       positionalChoices);

// The manual page's COMMANDS section as a help2man include: every command a person runs, with
// its arguments, what it does and its own options.
std::string manualCommandsSection(CLI::App& app);

// `zephlo completion bash` and `zephlo completion manual`, hidden: print the script and the
// section above, for the build. They open no device.
void addCompletionCommand(CLI::App& app, CommandTable& table);

}  // namespace zephlo::host
