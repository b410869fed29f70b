// Text from the files is printed so that it cannot act on a terminal: a network name is chosen
// by whoever runs the network, and the history log holds it as they chose it. Escapes in text
// output, the exact text in --json, and the exact bytes on the pasteboard and in the files.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

// Lines as a hostile network name would make them, and how text output shows each.
struct Hostile {
  std::string stored;
  std::string shown;
};
const std::vector<Hostile> kLines = {
    {"Home", "Home"},
    {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},    // retitle, clear the screen
    {"two\nlines\tand a tab\b", "two\\nlines\\tand a tab\\x08"},  // \b overwrites
    {"back\\slash \\x1b", "back\\\\slash \\\\x1b"},               // not to be taken for an escape
    {"csi \xc2\x9b"
     "31m del \x7f",
     "csi \\u009b31m del \\x7f"},
    {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},  // UTF-8 stays as it is
    {"bad \xff\xc3 end", "bad \\xff\\xc3 end"},                // bytes that are not UTF-8
};

// Whether text output could do anything to a terminal: any control but the newline ending a
// line, DEL, a C1 control, or bytes that are not UTF-8.
std::string firstUnsafeByte(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return "control at " + std::to_string(i);
    if (c < 0x80) continue;
    size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (n == 0 || c > 0xf4 || i + n > out.size()) return "bad UTF-8 at " + std::to_string(i);
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(out[i + k]) & 0xc0) != 0x80) {
        return "bad UTF-8 at " + std::to_string(i);
      }
    }
    if (c == 0xc2 && static_cast<unsigned char>(out[i + 1]) < 0xa0) {
      return "C1 control at " + std::to_string(i);
    }
    i += n - 1;
  }
  return "";
}

class PrintedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written by hand: XML with the raw bytes, as a careless writer would leave them.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>History</key><array>";
    for (const auto& l : kLines) xml += "<string>" + escapeXml(l.stored) + "</string>";
    xml += "</array><key>\x1b[5mkey</key><true/></dict></plist>\n";
    write(history_, xml);
  }
  static std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '<')
        out += "&lt;";
      else if (c == '&')
        out += "&amp;";
      else
        out += c;
    }
    return out;
  }
  void write(const std::string& relative, const std::string& bytes) {
    auto p = root_.path() / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(root_.path() / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  // The lines of `out` that start with `prefix`, the prefix cut off.
  static std::vector<std::string> linesAfter(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
  }
  TempDir root_;
  const std::string history_ = "var/mobile/Library/Preferences/com.tavrin.zephlologx.plist";
};

TEST_F(PrintedTextTest, HistoryLinesAreEscapedOneValueALine) {
  auto r = zephlo({"history", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(firstUnsafeByte(r.out), "") << r.out;
  for (size_t i = 0; i < kLines.size(); ++i) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%4zu  ", i);
    EXPECT_EQ(linesAfter(r.out, prefix), std::vector<std::string>{kLines[i].shown}) << i;
  }

  auto prefs = zephlo({"prefs", "show"});
  ASSERT_EQ(prefs.status, 0) << prefs.err;
  EXPECT_EQ(firstUnsafeByte(prefs.out), "") << prefs.out;
  EXPECT_EQ(linesAfter(prefs.out, "     1  "), std::vector<std::string>{kLines[1].shown});
  EXPECT_EQ(linesAfter(prefs.out, "  other key "), std::vector<std::string>{"\\x1b[5mkey: true"})
      << "a key of the file is escaped too";
}

TEST_F(PrintedTextTest, JsonCarriesTheExactTextAndTheLogIsUntouched) {
  const std::string before = read(history_);
  auto r = zephlo({"--json", "history", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(firstUnsafeByte(r.out), "") << "C1 controls and DEL escaped as \\u too";
  auto lines = nlohmann::json::parse(r.out.substr(r.out.rfind("{\"lines\"")))["lines"];
  ASSERT_EQ(lines.size(), kLines.size());
  for (size_t i = 0; i + 1 < kLines.size(); ++i) EXPECT_EQ(lines[i], kLines[i].stored) << i;
  EXPECT_EQ(read(history_), before);
}

TEST_F(PrintedTextTest, CopyPutsTheExactBytesOnThePasteboardAndPrintsThemEscaped) {
  auto text = zephlo({"history", "copy", "1"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(linesAfter(text.out, "copied   "), std::vector<std::string>{kLines[1].shown});
  EXPECT_EQ(firstUnsafeByte(text.out), "");

  auto json = zephlo({"--json", "history", "copy", "4"});
  ASSERT_EQ(json.status, 0) << json.err;
  bool copied = false;
  std::istringstream in(json.out);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line);
    if (j.value("effect", "") != "pasteboard") continue;
    copied = true;
    EXPECT_EQ(j["value"], kLines[4].stored) << "the pasteboard holds the line as stored";
  }
  EXPECT_TRUE(copied) << json.out;
}

TEST_F(PrintedTextTest, ADeviceNameIsEscapedInTheBluetoothRowsAndTheDeviceState) {
  const std::string name = "\x1b[31mSpeaker\x1b[0m";
  // No command stores such a name (XML cannot hold an ESC); another writer may, raw.
  EXPECT_EQ(zephlo({"device", "bluetooth", "add", name}).status, 2);
  write("device.plist",
        "<plist version=\"1.0\"><dict><key>PairedBluetoothDevices</key><array><dict>"
        "<key>name</key><string>" +
            name + "</string></dict></array></dict></plist>\n");
  for (const auto& args :
       {std::vector<std::string>{"settings", "rows", "bluetooth"},
        std::vector<std::string>{"device", "show"},
        std::vector<std::string>{"settings", "set", "bluetooth", name, "true"}}) {
    auto r = zephlo(args);
    ASSERT_EQ(r.status, 0) << args.front() << r.err;
    EXPECT_EQ(firstUnsafeByte(r.out), "") << args.front() << ": " << r.out;
    EXPECT_NE(r.out.find("\\x1b[31mSpeaker\\x1b[0m"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace zephlo::test
