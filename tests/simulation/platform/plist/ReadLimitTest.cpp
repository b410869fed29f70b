// The read limit: a file past it is refused without being read, and the text a raw NUL byte
// expands to comes out the same however the NULs lie.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/AtomicFile.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

constexpr std::string_view kFile = "/var/mobile/Library/Preferences/test.plist";

class ReadLimitTest : public TempDeviceTest {};

TEST_F(ReadLimitTest, AFilePastTheLimitIsRefusedNamingTheLimit) {
  writeBytes(kFile, "");
  ASSERT_EQ(::truncate(hostPath(kFile).c_str(), static_cast<off_t>(platform::kMaxReadFileSize) + 1),
            0);
  auto bytes = platform::readWholeFile(hostPath(kFile));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().code, EFBIG);
  auto read = platform::loadPropertyListFile(hostPath(kFile));
  EXPECT_EQ(read.status, platform::ReadStatus::Failed);
  EXPECT_EQ(read.error.message(), "larger than 128 MiB");
}

TEST_F(ReadLimitTest, EveryRawNulInAnXmlTextReadsAsOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"\0"s, r},
      {"\0\0\0"s, r + r + r},
      {"\0a\0\0b\0"s, r + "a" + r + r + "b" + r},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    writeBytes(kFile, "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>" + c.text +
                          "</string></dict></plist>");
    EXPECT_EQ(platform::readDictionary(kFile), Dictionary({{"k", Value(c.expected)}}))
        << c.expected;
  }
}

}  // namespace
}  // namespace zephlo::test
