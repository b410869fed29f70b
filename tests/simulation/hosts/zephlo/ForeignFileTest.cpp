// Files that another writer made, in each form the platform reads, survive a tap of the tile:
// every other key comes back value for value (UIDs as the platform's XML writes them, -0.0 as
// itself, integers with leading zeros as decimal), judged by Python's plistlib (a reader nobody
// here wrote), and the tap itself reads the state the file holds.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

constexpr const char* kPrefs = "var/mobile/Library/Preferences";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the values plistlib is to find afterwards as "expected.plist", and the domain in the
// row's form.
constexpr const char* kMakeFiles = R"(
import datetime, plistlib, sys
form, prefs, work = sys.argv[1:4]
values = {
    'u64max': 2**64 - 1, 'u63': 2**63, 'i64min': -2**63, 'big': 1e308, 'tiny': 5e-324,
    'when': datetime.datetime(2031, 7, 8, 9, 10, 11), 'blob': bytes(range(256)),
    'nested': {'list': [1, 'two', {'three': True}], 'half': 0.5}, 'text': 'caf\u00e9 \u2603',
}
domain = prefs + '/com.tavrin.zephlox.plist'
if form == 'text':
    # The old text form holds texts, data and containers only.
    values = {'whiteList1': 'Home', 'blob': b'\x0f\xbd', 'list': ['a', 'b c'], 'nested': {'k': 'v'}}
    open(domain, 'w').write('// written by hand\n{ enabled = YES; whiteList1 = Home; '
                            'blob = <0fbd>; list = (a, "b c"); nested = { k = v; }; }\n')
elif form == 'archive':
    # A keyed archive's links are UIDs: written back as the platform's XML form for them, which
    # plistlib reads as a dictionary of the one key CF$UID.
    values = {'$top': {'root': plistlib.UID(1)}, '$objects': ['$null', {'$class': plistlib.UID(2)}],
              'minus0': -0.0, 'leading': 123}
    stored = dict(values, enabled=True)
    open(domain, 'wb').write(plistlib.dumps(stored, fmt=plistlib.FMT_BINARY))
    values = {'$top': {'root': {'CF$UID': 1}}, '$objects': ['$null', {'$class': {'CF$UID': 2}}],
              'minus0': -0.0, 'leading': 123}
elif form == 'octal':
    # Leading zeros are decimal, as the platform and plistlib read them.
    values = {'leading': 123, 'hex': 255}
    open(domain, 'w').write('<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>'
                            '<key>enabled</key><true/><key>leading</key><integer>0123</integer>'
                            '<key>hex</key><integer>0xff</integer></dict></plist>')
elif form == 'utf16':
    xml = plistlib.dumps(dict(values, enabled=True)).decode('utf-8')
    xml = xml.replace('encoding="UTF-8"', 'encoding="UTF-16"')
    open(domain, 'wb').write(xml.encode('utf-16'))
else:
    fmt = plistlib.FMT_BINARY if form == 'binary' else plistlib.FMT_XML
    open(domain, 'wb').write(plistlib.dumps(dict(values, enabled=True), fmt=fmt))
plistlib.dump(values, open(work + '/expected.plist', 'wb'))
)";

// Prints each key that plistlib finds changed, and the state of `enabled`.
constexpr const char* kCompare = R"(
import plistlib, sys
prefs, work = sys.argv[1:3]
expected = plistlib.load(open(work + '/expected.plist', 'rb'))
actual = plistlib.load(open(prefs + '/com.tavrin.zephlox.plist', 'rb'))
for key, value in expected.items():
    same = key in actual and type(actual[key]) is type(value) and actual[key] == value
    if isinstance(value, float) and same:
        same = str(actual[key]) == str(value)  # -0.0 is not 0.0
    if not same:
        print('changed', key, repr(value), '->', repr(actual.get(key)))
print('enabled', actual.get('enabled'))
)";

TEST(ForeignFileTest, EveryOtherValueSurvivesATapInEachFormThePlatformReads) {
  const char* forms[] = {"xml", "binary", "utf16", "text", "archive", "octal"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    TempDir root;
    TempDir work{"zephlo-foreign"};
    const auto prefs = root.path() / kPrefs;
    std::filesystem::create_directories(prefs);
    auto made = runCommand("/usr/bin/python3",
                           {"-c", kMakeFiles, form, prefs.string(), work.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;

    auto state = runCommand(ZEPHLO_BINARY, {"--root", root.path().string(), "cc", "state"});
    EXPECT_EQ(state.status, 0) << state.err;
    EXPECT_NE(state.out.find("tile selected"), std::string::npos) << state.out;
    auto tap = runCommand(ZEPHLO_BINARY, {"--root", root.path().string(), "cc", "tap"});
    EXPECT_EQ(tap.status, 0) << tap.err;

    auto judged =
        runCommand("/usr/bin/python3", {"-c", kCompare, prefs.string(), work.path().string()});
    ASSERT_EQ(judged.status, 0) << judged.err;
    EXPECT_EQ(judged.out, "enabled False\n") << "plistlib found these keys changed by the tap";
  }
}

// Another writer's file holding what the XML form cannot hold, or more than a reader reads once
// written as XML: the command's write fails (exit 1) naming the key, and the file stays as it
// was, still read by plistlib; the command's signal is posted as for any failed write.
TEST(ForeignFileTest, AFileThatCannotBeWrittenBackFailsTheWriteAndStays) {
  constexpr const char* kMake = R"(
import plistlib, sys
case, domain = sys.argv[1:3]
if case == 'esc':
    plistlib.dump({'enabled': True, 'whiteList1': 'Home\x1b[2J'}, open(domain, 'wb'),
                  fmt=plistlib.FMT_BINARY)
elif case == 'large':
    # 30 MiB of '&', 150 MiB once each is written as &amp;
    plistlib.dump({'enabled': True, 'long': '&' * (30 << 20)}, open(domain, 'wb'),
                  fmt=plistlib.FMT_BINARY)
else:
    open(domain, 'w').write('<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>'
                            '<key>enabled</key><true/>'
                            '<key>n</key><integer>-99999999999999999999</integer></dict></plist>')
)";
  struct Case {
    const char* what;
    std::vector<std::string> command;
    const char* says;
  };
  const Case cases[] = {
      {"esc", {"cc", "tap"}, "cannot write key \"whiteList1\": a text holding U+001B"},
      {"large",
       {"settings", "set", "root", "sound", "false"},
       "larger than the 128 MiB a reader reads (the most of it under key \"long\")"},
      {"integer", {"switch", "off"}, "cannot write key \"n\": an integer below -2^63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const auto prefs = root.path() / kPrefs;
    const auto domain = prefs / "com.tavrin.zephlox.plist";
    std::filesystem::create_directories(prefs);
    auto made = runCommand("/usr/bin/python3", {"-c", kMake, c.what, domain.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string before = readFile(domain);

    std::vector<std::string> args{"--root", root.path().string(), "--json"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    auto r = runCommand(ZEPHLO_BINARY, args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"signal-posted\""), std::string::npos) << "as after a failed write";
    EXPECT_EQ(readFile(domain), before);
    if (std::string_view(c.what) != "large") {
      auto read = runCommand(
          "/usr/bin/python3",
          {"-c", "import plistlib,sys; plistlib.load(open(sys.argv[1],'rb'))", domain.string()});
      EXPECT_EQ(read.status, 0) << read.err;
    }
  }
}

}  // namespace
}  // namespace zephlo::test
