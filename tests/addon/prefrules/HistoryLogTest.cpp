// The history log read as views into its bytes, held to the full reader on a table of files, and
// a delete's rewrite from those bytes, held to what the writer gives for the same change.
#include <gtest/gtest.h>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/plist/StringArrayViews.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/HistoryLog.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::StringArrayViews;
using platform::Value;

std::string writerForm(const Array& lines, Dictionary others = {{"Version", Value(3)}}) {
  others.insert_or_assign("History", Value(lines));
  return platform::serializeXml(Value(std::move(others)));
}

std::string replaced(std::string s, std::string_view from, std::string_view to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n";
// A file in the writer's layout with the array's lines as given, raw.
std::string withLines(std::string_view lines, std::string_view after = "") {
  return kHead + "\t<key>History</key>\n\t<array>\n" + std::string(lines) + "\t</array>\n" +
         std::string(after) + "</dict>\n</plist>\n";
}

TEST(HistoryViewsTest, AgreeWithTheFullReaderOnEveryFile) {
  const std::string plain = writerForm({Value("2026-12-18 joined home"), Value("b"), Value("")});
  struct Case {
    const char* name;
    std::string bytes;
    bool views;  // read as views into the bytes rather than by the full reader
  };
  const Case cases[] = {
      {"the writer's own file", plain, true},
      {"an empty array", writerForm({}), true},
      {"no other key", writerForm({Value("x")}, {}), true},
      {"other keys before and after",
       writerForm({Value("x")}, {{"Aa", Value(Array{Value(1), Value(Dictionary{})})},
                                 {"Zz", Value(Dictionary{{"k", Value(2.5)}})}}),
       true},
      {"entities the writer escapes",
       writerForm({Value("a & b <c> \"d\" 'e'"), Value("cr\rlf\nnl\ttab")}), true},
      {"references written by hand",
       withLines("\t\t<string>caf&#233; &#x1F600; &gt;&lt;&amp;&quot;&apos;</string>\n"), true},
      {"a raw > and ]]>", withLines("\t\t<string>a > b ]]> c</string>\n"), true},
      {"white space only, UTF-8, invalid UTF-8 and controls",
       withLines("\t\t<string>  </string>\n\t\t<string>\xc3\xa9\xe2\x82\xac</string>\n"
                 "\t\t<string>\xff\xfe\x01\x7f</string>\n"),
       true},
      {"an undeclared entity", withLines("\t\t<string>&foo;</string>\n"), false},
      {"a reference to a forbidden character", withLines("\t\t<string>&#0;</string>\n"), false},
      {"an & without its ;", withLines("\t\t<string>a&amp b</string>\n"), false},
      {"CDATA", withLines("\t\t<string><![CDATA[a<b&c]]></string>\n"), false},
      {"a comment in a line", withLines("\t\t<string>a<!-- x -->b</string>\n"), false},
      {"a comment between lines", withLines("\t\t<string>a</string>\n<!-- x -->\n"), false},
      {"a comment before the key", replaced(plain, "<dict>\n", "<dict>\n<!-- x -->\n"), false},
      {"a comment that hides a key",
       replaced(plain, "</dict>\n</plist>", "<!-- <key>History</key><array/> --></dict>\n</plist>"),
       false},
      {"a number among the lines", withLines("\t\t<string>a</string>\n\t\t<integer>7</integer>\n"),
       false},
      {"an array among the lines", writerForm({Value("a"), Value(Array{Value("b")})}), false},
      {"a dictionary among the lines", writerForm({Value(Dictionary{{"k", Value("v")}})}), false},
      {"<string/>", withLines("\t\t<string/>\n"), false},
      {"History a text", platform::serializeXml(Dictionary{{"History", Value("one")}}), false},
      {"no History", platform::serializeXml(Dictionary{{"Version", Value(3)}}), false},
      {"an array at the top", platform::serializeXml(Value(Array{Value("x")})), false},
      {"History only inside another dictionary",
       platform::serializeXml(Dictionary{{"A", Value(Dictionary{{"History", Value(Array{})}})}}),
       false},
      {"a later History wins", withLines("\t\t<string>a</string>\n", "\t<key>History</key>\n\t<array/>\n"),
       false},
      {"an earlier History loses",
       replaced(plain, "<dict>\n", "<dict>\n\t<key>History</key>\n\t<string>old</string>\n"), true},
      {"a byte order mark", "\xef\xbb\xbf" + plain, false},
      {"carriage returns as line ends",
       [&] {
         std::string crlf;
         for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       false},
      {"a raw NUL in a line", replaced(plain, ">b<", std::string(">b\0b<", 5)), false},
      {"an other encoding named", replaced(plain, "UTF-8", "ISO-8859-1"), false},
      {"the binary form", platform::binaryPlist(Dictionary{{"History", Value(Array{Value("x")})}}), false},
      {"text after the plist", plain + "junk", false},
      {"an unclosed dictionary after the array", replaced(plain, "</dict>\n", "<dict>\n"), false},
      {"a line without its end", withLines("\t\t<string>a\n"), false},
      {"a key without a value after the array", withLines("", "\t<key>Z</key>\n"), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string copy = c.bytes;
    const auto full = platform::parsePropertyListEntryInPlace(copy, kHistoryKey);
    const auto views = StringArrayViews::fromBytes(c.bytes, kHistoryKey);
    ASSERT_EQ(views.has_value(), full && full->isArray());
    if (!views) continue;
    EXPECT_EQ(views->viewsBytes(), c.views);
    const Array& expected = full->asArray();
    ASSERT_EQ(views->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(views->value(i), expected[i]) << i;
      const Value& e = expected[i];
      EXPECT_EQ(views->text(i), e.isString() ? e.asString() : platform::describe(e)) << i;
      EXPECT_TRUE(views->elementEquals(i, e));
    }
  }
}

TEST(HistoryViewsTest, ElementsCompareByValueWhicheverFormTheyWereReadIn) {
  const auto views = StringArrayViews::fromBytes(
      withLines("\t\t<string>a&gt;b</string>\n\t\t<string>a>b</string>\n"
                "\t\t<string>&#97;</string>\n\t\t<string>b</string>\n"),
      kHistoryKey);
  ASSERT_TRUE(views && views->viewsBytes());
  const StringArrayViews values(Array{Value("a>b"), Value("a"), Value(1)});
  EXPECT_TRUE(views->sameElement(0, *views, 1)) << "a reference and its character";
  EXPECT_FALSE(views->sameElement(0, *views, 3));
  EXPECT_TRUE(views->sameElement(1, values, 0));
  EXPECT_TRUE(values.sameElement(1, *views, 2));
  EXPECT_FALSE(views->sameElement(3, values, 2)) << "a text is never a number";
}

class HistoryDeleteTest : public TempDeviceTest {
 protected:
  // The viewer's delete of row `row` of what it read.
  HistoryDelete deleteRow(StringArrayViews& shown, size_t row) {
    const StringArrayViews deleted = shown.take(row);
    return deleteHistoryLine(shown, deleted, row);
  }
};

TEST_F(HistoryDeleteTest, TheRewriteIsWhatTheWriterGivesForTheArrayLessTheLine) {
  const Array lines{Value("first"), Value("a & <b>"), Value("third"), Value("last")};
  for (size_t row : {size_t{0}, size_t{1}, size_t{3}}) {
    writeBytes(kHistoryLogPath, writerForm(lines));
    auto shown = historyLines();
    ASSERT_TRUE(shown && shown->viewsBytes());
    ASSERT_EQ(deleteRow(*shown, row), HistoryDelete::Deleted);
    Array left = lines;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(row));
    EXPECT_EQ(readBytes(kHistoryLogPath), writerForm(left)) << "row " << row;
  }
  writeBytes(kHistoryLogPath, writerForm({Value("only")}));
  auto shown = historyLines();
  ASSERT_TRUE(shown);
  ASSERT_EQ(deleteRow(*shown, 0), HistoryDelete::Deleted);
  EXPECT_EQ(readBytes(kHistoryLogPath), writerForm({})) << "an empty array, the file kept";
}

TEST_F(HistoryDeleteTest, TheLineIsFoundAgainInAFileChangedSinceTheRead) {
  writeBytes(kHistoryLogPath, writerForm({Value("a"), Value("b"), Value("c")}));
  auto shown = historyLines();
  ASSERT_TRUE(shown);
  // The service added lines meanwhile.
  writeBytes(kHistoryLogPath, writerForm({Value("a"), Value("b"), Value("c"), Value("new")}));
  ASSERT_EQ(deleteRow(*shown, 1), HistoryDelete::Deleted);
  EXPECT_EQ(readBytes(kHistoryLogPath), writerForm({Value("a"), Value("c"), Value("new")}));

  // The file put back as the viewer first read it: the bytes match, but the viewer's list lacks
  // "b" now, so its row 1 is "c", the third line of the file.
  writeBytes(kHistoryLogPath, writerForm({Value("a"), Value("b"), Value("c")}));
  ASSERT_EQ(deleteRow(*shown, 1), HistoryDelete::Deleted);
  EXPECT_EQ(readBytes(kHistoryLogPath), writerForm({Value("a"), Value("b")}));
}

// Changes another writer makes between the listing and the delete that keep the file's length,
// so only a look at the line itself tells that the shown row no longer stands where it stood.
TEST_F(HistoryDeleteTest, ALogChangedToTheSameLengthSinceTheListingLosesTheChosenLineOnly) {
  const Array listed{Value("net-01"), Value("net-02"), Value("net-03"), Value("net-04")};
  struct Case {
    const char* change;
    Array now;
    HistoryDelete outcome;
    Array left;
  };
  const Case cases[] = {
      {"a line prepended and the last removed",
       {Value("net-00"), Value("net-01"), Value("net-02"), Value("net-03")},
       HistoryDelete::Deleted,
       {Value("net-00"), Value("net-01"), Value("net-03")}},
      {"the first line removed and one appended",
       {Value("net-02"), Value("net-03"), Value("net-04"), Value("net-05")},
       HistoryDelete::Deleted,
       {Value("net-03"), Value("net-04"), Value("net-05")}},
      {"the first two lines swapped",
       {Value("net-02"), Value("net-01"), Value("net-03"), Value("net-04")},
       HistoryDelete::Deleted,
       {Value("net-01"), Value("net-03"), Value("net-04")}},
      {"the chosen line replaced by another",
       {Value("net-01"), Value("net-99"), Value("net-03"), Value("net-04")},
       HistoryDelete::NotIdentified,
       {Value("net-01"), Value("net-99"), Value("net-03"), Value("net-04")}},
  };
  for (const auto& c : cases) {
    writeBytes(kHistoryLogPath, writerForm(listed));
    auto shown = historyLines();
    ASSERT_TRUE(shown && shown->viewsBytes());
    const std::string now = writerForm(c.now);
    ASSERT_EQ(now.size(), writerForm(listed).size()) << c.change;
    writeBytes(kHistoryLogPath, now);
    EXPECT_EQ(deleteRow(*shown, 1), c.outcome) << c.change;
    EXPECT_EQ(readBytes(kHistoryLogPath), writerForm(c.left)) << c.change;
  }
}

TEST_F(HistoryDeleteTest, AFileInAnotherFormIsChangedThroughTheFullReader) {
  // Read as views, then rewritten by hand with a comment; and a binary file read as values.
  writeBytes(kHistoryLogPath, writerForm({Value("a"), Value("b")}));
  auto shown = historyLines();
  ASSERT_TRUE(shown && shown->viewsBytes());
  writeBytes(kHistoryLogPath, replaced(writerForm({Value("a"), Value("b")}), "<dict>\n",
                                       "<dict>\n<!-- edited -->\n"));
  ASSERT_EQ(deleteRow(*shown, 0), HistoryDelete::Deleted);
  EXPECT_EQ(readBytes(kHistoryLogPath), writerForm({Value("b")}));

  writeBytes(kHistoryLogPath, platform::binaryPlist(Dictionary{
                                  {"History", Value(Array{Value("x"), Value(4), Value("y")})},
                                  {"Version", Value(3)}}));
  shown = historyLines();
  ASSERT_TRUE(shown && !shown->viewsBytes());
  ASSERT_EQ(deleteRow(*shown, 1), HistoryDelete::Deleted);
  EXPECT_EQ(readBytes(kHistoryLogPath), writerForm({Value("x"), Value("y")}));
}

TEST_F(HistoryDeleteTest, NothingIsWrittenWhenTheLineCannotBeToldOrTheFileIsGone) {
  writeBytes(kHistoryLogPath, writerForm({Value("x"), Value("y"), Value("x")}));
  auto shown = historyLines();
  ASSERT_TRUE(shown);
  const std::string rewritten = writerForm({Value("y"), Value("x")});
  writeBytes(kHistoryLogPath, rewritten);
  EXPECT_EQ(deleteRow(*shown, 0), HistoryDelete::NotIdentified);
  EXPECT_EQ(readBytes(kHistoryLogPath), rewritten);

  shown = historyLines();
  ASSERT_TRUE(shown);
  std::filesystem::remove(hostPath(kHistoryLogPath));
  EXPECT_EQ(deleteRow(*shown, 0), HistoryDelete::NotIdentified);
  EXPECT_FALSE(std::filesystem::exists(hostPath(kHistoryLogPath)));
}

// A line XML cannot hold (another writer's raw ESC) is kept out of every rewrite: deleting
// another line fails and leaves the file; deleting that line itself mends it.
TEST_F(HistoryDeleteTest, ALineXmlCannotHoldFailsTheDeleteOfAnotherAndGoesWithItsOwn) {
  const std::string file = writerForm({Value("a"), Value("bad \x1b[2J"), Value("c")});
  writeBytes(kHistoryLogPath, file);
  auto shown = historyLines();
  ASSERT_TRUE(shown && shown->viewsBytes());
  auto keep = *shown;
  EXPECT_EQ(deleteRow(*shown, 0), HistoryDelete::Failed);
  EXPECT_EQ(readBytes(kHistoryLogPath), file);
  EXPECT_EQ(deleteRow(keep, 1), HistoryDelete::Deleted);
  EXPECT_EQ(readBytes(kHistoryLogPath), writerForm({Value("a"), Value("c")}));
}

}  // namespace
}  // namespace zephlo::test
