// zephlo: plays the device's hosts (the Settings app, Control Center, Flipswitch, Activator)
// against a simulated device root, and shows what the deliverables do to files and signals.
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/CommandLineHelp.h"
#include "hosts/zephlo/Device.h"
#include "hosts/zephlo/EffectLedger.h"
#include "hosts/zephlo/EffectPrinter.h"
#include "hosts/zephlo/Outcome.h"
#include "hosts/zephlo/Output.h"
#include "platform/base/TextEncoding.h"
#include "platform/dispatch/RunLoop.h"
#include "zephlo/BuildInfo.h"

namespace zephlo::host {

namespace {
std::filesystem::path& rootStorage() {
  static std::filesystem::path root;
  return root;
}
platform::Dictionary& deviceStateStorage() {
  static platform::Dictionary state;
  return state;
}
}  // namespace

const std::filesystem::path& currentRoot() { return rootStorage(); }
const platform::Dictionary& currentDeviceState() { return deviceStateStorage(); }

namespace {
volatile sig_atomic_t gInterrupted = 0;
void onInterrupt(int) {
  gInterrupted = 1;
  platform::RunLoop::main().stop();  // signal-safe: an atomic store and a write to an eventfd
}
}  // namespace

void stopRunLoopOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return gInterrupted != 0; }

platform::Expected<void> openDeviceFor(const GlobalOptions& options) {
  auto chosen = chooseDeviceRoot(options.root);
  if (!chosen) throw UsageError{chosen.error().reason};
  const std::filesystem::path root = std::move(*chosen);
  ZEPHLO_TRY(openDevice(root));
  rootStorage() = root;
  // The command line's overrides hold for this command only; the file keeps what it holds. A
  // file that is there and cannot be read ends the command: it does not run on the defaults.
  auto read = readDeviceState(root);
  if (!read) return std::move(read).error();
  platform::Dictionary& state = deviceStateStorage();
  state = std::move(*read);
  applyOverrides(state, options.device);
  applyDeviceState(state);
  printEffects(options.mode());
  return {};
}

namespace {

// What in a language code would break the lines that show it (or, given to `device set`, the file
// that keeps it): nothing,
// text that is not UTF-8, a control character (C0, DEL, C1), or U+FFFE or U+FFFF, which XML
// cannot hold.
std::optional<std::string> languageTextProblem(std::string_view text) {
  if (text.empty()) return "must not be empty";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = platform::utf8SequenceLength(text.substr(i));
    if (n == 0) return "must be UTF-8 text";
    const std::string_view c = text.substr(i, n);
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(c[k]); };
    if ((n == 1 && (byte(0) < 0x20 || byte(0) == 0x7f)) ||
        (n == 2 && byte(0) == 0xc2 && byte(1) < 0xa0)) {
      return "must not hold control characters";
    }
    if (n == 3 && byte(0) == 0xef && byte(1) == 0xbf && byte(2) >= 0xbe) {
      return "must not hold U+FFFE or U+FFFF";
    }
    i += n;
  }
  return std::nullopt;
}

CLI::App* deepestSubcommand(CLI::App* app) {
  for (;;) {
    auto parsed = app->get_subcommands();
    if (parsed.empty()) return app;
    app = parsed.front();
  }
}

// "settings set", for messages.
std::string commandPath(CLI::App* command) {
  std::string name;
  for (CLI::App* c = command; c && c->get_parent(); c = c->get_parent()) {
    name = c->get_name() + (name.empty() ? "" : " " + name);
  }
  return name;
}

// Each registration adds the command of one first word. Only the one that the command line names
// is built: a start then pays for one command's tree, not for all of them.
struct CommandRegistration {
  std::string_view word;
  void (*add)(CLI::App&, CommandTable&);
};
constexpr CommandRegistration kCommands[] = {
    {"watch", addWatchCommand},     {"prefs", addPrefsCommand},
    {"device", addDeviceCommand},   {"settings", addSettingsCommand},
    {"history", addHistoryCommand}, {"cc", addControlCenterCommand},
    {"switch", addSwitchCommand},   {"activator", addActivatorCommand},
    {"link", addLinkCommand},       {"service", addServiceCommand},
    {"sim", addSimCommand},         {"completion", addCompletionCommand},
};

// The global options that take a value, which may come as the next word.
bool takesNextWord(std::string_view option) {
  for (std::string_view o : {"--root", "--platform-version", "--style", "--idiom", "--lang"}) {
    if (option == o) return true;
  }
  return false;
}

// The registration of the command the first word names, or null when the whole tree is needed:
// no word (help, version, a missing command), a word that names no command (its suggestions
// come from every command), and `completion`, which prints the whole tree.
const CommandRegistration* commandNamedBy(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") return nullptr;
    if (word.size() > 1 && word.front() == '-') {
      if (takesNextWord(word)) ++i;
      continue;
    }
    for (const auto& command : kCommands) {
      if (word == command.word) return command.add == addCompletionCommand ? nullptr : &command;
    }
    return nullptr;
  }
  return nullptr;
}

// The command tree, kept to the end of the process: taking it apart would only lengthen every
// command's exit.
struct CommandLine {
  CLI::App app;
  CommandTable table;
};
CommandLine* gCommandLine = nullptr;

// Runs the command; what it throws towards this boundary is its outcome too.
Outcome runCommand(const CommandRunner& runner, const GlobalOptions& options) {
  try {
    return runner(options);
  } catch (const UsageError& e) {
    return Outcome::usage(e.message);
  } catch (const std::runtime_error& e) {
    return Outcome::notDone(e.what());
  }
}

// The command's outcome with what its effects and its output tell: the one place where a command
// that found its job done is found not done after all.
Outcome settle(Outcome outcome) {
  if (outcome.isDone()) {
    // A write, a removal or a post that failed is the command's failure, though the deliverable
    // dropped its result and the effect line already said so.
    if (auto failed = commandEffects().firstFailure()) return Outcome::notDone(std::move(*failed));
    if (effectLineLostToMemory()) return Outcome::notDone("out of memory");
    // Output that could not be written: the command did its work, but its reader has not seen
    // it. A reader that left on purpose is told nothing; a failing disk or terminal is.
    if (outputFailed()) {
      const auto why = outputFailureToTell();
      return Outcome::notDone(why ? "could not write the output: " + *why : std::string());
    }
    return outcome;
  }
  // A command that stopped after an effect was lost to memory, or after a read failed, stopped for
  // that reason: arguments judged (a usage error), or what it found wanting (a bundle's entry, a
  // row), came from defaults in place of what could not be read or said.
  if (effectLineLostToMemory()) return Outcome::notDone("out of memory");
  const bool saysWhy = outcome.status() == Outcome::Status::Usage || !outcome.why().empty();
  if (const auto& failed = commandEffects().firstFailedRead(); failed && saysWhy) {
    return Outcome::notDone(*failed);
  }
  return outcome;
}

// Parses the command line and runs the command; `name` becomes the command's name for
// messages ("zephlo settings set") once it is known.
int run(int argc, char** argv, std::string& name) {
  gCommandLine = new CommandLine{
      CLI::App{"zephlo: drive the Zephlo X settings, tile, switch and listener on a simulated "
               "device, with real files and signals."},
      {}};
  CLI::App& app = gCommandLine->app;
  CommandTable& table = gCommandLine->table;
  app.name("zephlo");
  app.require_subcommand(1);
  app.fallthrough();
  // zephlo-sim is run under its own name too; both carry the project's one version.
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("zephlo");
  app.set_version_flag("--version", program + " " + ZEPHLO_VERSION, "Print the version and exit");
  GlobalOptions options;
  app.add_option("--root", options.root,
                 "Device root directory (default: $ZEPHLO_ROOT, else "
                 "$XDG_DATA_HOME/zephlo/device, else ~/.local/share/zephlo/device)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text.empty() ? "must name a directory; leave it out for the default root"
                                : std::string();
          },
          "DIR"));
  app.add_flag("--json", options.json, "Print one JSON object a line");
  app.add_option("--platform-version", options.device.platformVersion,
                 "Platform (CoreFoundation) version of the device, for this command only (default "
                 "1751.108; device set keeps one)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // The rule `device set CoreFoundationVersion` applies, so that what one refuses
            // the other does too (NaN, which passes every version test, among them).
            double version = 0;
            if (!CLI::detail::lexical_cast(text, version)) return "not a number: " + text;
            auto error = validateDeviceValue(kStateCoreFoundationVersion, platform::Value(version));
            return error ? *error + ", not " + text : std::string();
          },
          "NUMBER > 0"));
  app.add_option("--style", options.device.style, "Interface style, for this command only")
      ->check(CLI::IsMember({"light", "dark"}));
  app.add_option("--idiom", options.device.idiom, "Phone or tablet, for this command only")
      ->check(CLI::IsMember({"phone", "pad"}));
  app.add_option("--lang", options.device.language,
                 "Language code (en, de, ...), for this command only")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            if (auto error = languageTextProblem(text)) return *error;
            auto error = validateDeviceValue(kStateLanguage, platform::Value(text));
            return error ? *error : std::string();
          },
          "CODE"));

  if (const CommandRegistration* command = commandNamedBy(argc, argv)) {
    command->add(app, table);
  } else {
    for (const auto& c : kCommands) c.add(app, table);
  }
  endHelpWithGlobalOptions(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version (of the program or of a subcommand) arrive here as "successful"
    // errors.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e);
      return kExitOk;
    }
    std::fprintf(stderr, "%s\n", printableLine(parseErrorLine(app, e)).c_str());
    return kExitUsage;
  }

  CLI::App* command = deepestSubcommand(&app);
  const CommandRunner* runner = table.find(command);
  if (!runner) {
    std::fprintf(stderr, "zephlo %s: a subcommand is required (see zephlo %s --help)\n",
                 command->get_name().c_str(), command->get_name().c_str());
    return kExitUsage;
  }
  name = "zephlo " + commandPath(command);
  Outcome ran = runCommand(*runner, options);
  // The last folded line goes out before the outcome is judged: its write may be what fails.
  flushFoldedLine();
  const Outcome outcome = settle(std::move(ran));
  if (!outcome.why().empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), printableLine(outcome.why()).c_str());
  }
  return outcome.exitCode();
}

}  // namespace
}  // namespace zephlo::host

int main(int argc, char** argv) {
  zephlo::host::setUpStandardStreams();
  // Filled before the command runs, so that reporting a lack of memory needs no more of it.
  std::string name = "zephlo";
  try {
    return zephlo::host::run(argc, argv, name);
  } catch (const std::bad_alloc&) {
    try {
      zephlo::host::flushFoldedLine();
    } catch (const std::bad_alloc&) {
      // The held line is lost with the rest; the exit code says the command failed.
    }
    std::fprintf(stderr, "%s: out of memory\n", name.c_str());
    return zephlo::host::kExitFailure;
  }
}
