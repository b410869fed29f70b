// Standard output, line by line. Every line a command prints goes through here, each written
// whole with its newline in one write, so a script reading the pipe sees it as it happens.
//
// A reader may go away before the command ends (`zephlo cc tap | true`). The command must still
// finish what it started: a preference file written without its change signal leaves every
// observer stale. So a failed write (EPIPE, a full disk, a closed descriptor) never stops the
// command: it is remembered, that line and every later one are dropped, and the command exits 1
// at its end. A reader that left (EPIPE) or an output closed on purpose gets no word about it;
// any other failure (an I/O error, a full disk) is said on standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephlo::host {

// At start-up, before anything is printed: SIGPIPE ignored (a write to a pipe without a reader
// then fails with EPIPE instead of killing the process), and a standard descriptor that is not
// open is taken by /dev/null, so that no file the command opens lands on it. Standard output
// found closed counts as failed from the start.
void setUpStandardStreams();

// Text output shows text that comes from files and from other processes (network names in the
// history log, device names, keys, labels from the bundle), and whoever names a network decides
// what those bytes are. So no byte of them reaches a terminal raw, whether or not one is there:
//   \\  a backslash;   \n  \t  a newline and a tab (one value is one line);
//   \xHH  any other C0 control and DEL (\x1b for ESC), and each byte of invalid UTF-8;
//   \u0080 to \u009f  the C1 controls, U+0080 to U+009F, which some terminals obey as well.
// Everything else, valid UTF-8 included, stays as it is, so a plain name reads plainly. Quoted
// values (platform::describe) escape the same way, with \" for a quote, and writeLine does the
// rest. --json writes the exact text, escaped as JSON; the pasteboard and the files keep the
// exact bytes.
std::string printable(std::string_view text);

// The same, but a backslash is left alone: for a line whose values went through printable() or
// describe() already. writeLine applies it to every line, so that a value left unescaped still
// cannot act on a terminal (it may then read ambiguously, never dangerously). A JSON line passes
// unchanged.
std::string printableLine(std::string_view line);

// Writes `line` (through printableLine) and a newline to standard output, or drops it once
// output has failed. A folded line held back (below) is written first.
void writeLine(std::string_view line);

// A text effect line, which a run of identical ones folds into: the first is held back, each
// repeat only counted, and the line is written once, with "  (xN)" after it for N of them, when
// a different line comes, before any other line (writeLine, writeLines, writeErrorLinef), before
// the main loop waits for anything (so a command that runs on shows each line when it happens),
// and when the command ends. Scripts read --json, which folds nothing.
void writeFoldableLine(std::string_view line);
// Writes the held line, if there is one: before standard error is written, and at the end.
void flushFoldedLine();
// The same with a printf format (no newline in it at the end).
[[gnu::format(printf, 1, 2)]] void writeLinef(const char* format, ...);
// A line on standard error, with a printf format (no newline in it at the end), written at once
// and after the held line, so that what a command says there comes in order with its output.
[[gnu::format(printf, 1, 2)]] void writeErrorLinef(const char* format, ...);

// For a command that prints many lines: appends printable(text) to `out`, and writes lines
// made printable already, each with its newline, in one write (or drops them once output has
// failed).
void appendPrintable(std::string& out, std::string_view text);
void writeLines(std::string_view lines);

// Whether a line could not be written.
bool outputFailed();
// Why, when it is worth telling: nullopt when output did not fail, or failed because its reader
// left or it was closed from the start.
std::optional<std::string> outputFailureToTell();

// Runs `handler` when output first fails (at once when it already has): a command whose only
// job is to print, like `watch`, ends there instead of running on for nobody.
void whenOutputFails(std::function<void()> handler);

}  // namespace zephlo::host
