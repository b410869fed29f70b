// Reading and writing property-list files: every form and value type read back as written, and
// every kind of bad file read as the empty dictionary that readers rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Effects.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

constexpr std::string_view kFile = "/var/mobile/Library/Preferences/test.plist";

Value everyKind() {
  return Dictionary{
      {"bool", Value(true)},
      {"false", Value(false)},
      {"int", Value(std::int64_t{42})},
      {"negative", Value(std::int64_t{-5})},
      {"big", Value(std::int64_t{9007199254740993})},
      {"real", Value(300.0)},
      {"fraction", Value(0.13)},
      {"text", Value("Café – 東京 <&> \"quoted\"")},
      {"empty", Value("")},
      {"data", Value(Data{std::string("\x00\x01\xff", 3)})},
      {"date", Value(Date{123456789})},  // XML dates keep whole seconds
      {"array", Value(Array{Value("a"), Value(std::int64_t{1}), Value(Array{})})},
      {"nested", Value(Dictionary{{"k", Value(Dictionary{})}})},
  };
}

class PropertyListFileTest : public TempDeviceTest {};

TEST_F(PropertyListFileTest, EveryValueReadsBackAsWrittenFromXmlAndBinary) {
  const Value original = everyKind();
  ASSERT_TRUE(platform::writePropertyList(kFile, original));
  EXPECT_EQ(platform::readPropertyList(kFile), original);
  EXPECT_TRUE(readBytes(kFile).starts_with("<?xml")) << "the system writes XML";

  writeBytes(kFile, platform::binaryPlist(original));
  EXPECT_EQ(platform::readPropertyList(kFile), original);
}

TEST_F(PropertyListFileTest, BadFilesReadAsAnEmptyDictionary) {
  const std::string xml = platform::serializeXml(everyKind());
  const std::string bin = platform::binaryPlist(everyKind());
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"truncated XML", xml.substr(0, xml.size() / 2)},
      {"truncated binary", bin.substr(0, bin.size() - 10)},
      {"binary garbage", std::string("bplist00\xff\xfe\x00\x01garbage", 20)},
      {"text", "hello, world"},
      {"array at the top", platform::serializeXml(Value(Array{Value("a")}))},
      {"text at the top", platform::serializeXml(Value("just text"))},
  };
  for (const auto& c : cases) {
    writeBytes(kFile, c.bytes);
    EXPECT_TRUE(platform::readDictionary(kFile).empty()) << c.what;
  }
  std::filesystem::remove(hostPath(kFile));
  EXPECT_TRUE(platform::readDictionary(kFile).empty()) << "missing";
}

TEST_F(PropertyListFileTest, SpecialFilesAreNotReadAndDoNotBlock) {
  std::filesystem::create_directories(hostPath(kFile));
  EXPECT_TRUE(platform::readDictionary(kFile).empty()) << "a directory";
  std::filesystem::remove(hostPath(kFile));

  ASSERT_EQ(::mkfifo(hostPath(kFile).c_str(), 0644), 0);
  EXPECT_TRUE(platform::readDictionary(kFile).empty()) << "a FIFO with no writer";
  std::filesystem::remove(hostPath(kFile));

  std::filesystem::create_symlink("/dev/zero", hostPath(kFile));
  EXPECT_TRUE(platform::readDictionary(kFile).empty()) << "/dev/zero through a symlink";
}

// A one-entry read (a pane's row) reads into memory kept between reads and asks the file's size
// only when the bytes fill it: special files are refused all the same, a FIFO even with a
// writer that has put a property list into it.
TEST_F(PropertyListFileTest, OneEntryReadsRefuseSpecialFilesAndReadFilesOfEverySize) {
  std::filesystem::create_directories(hostPath(kFile));
  EXPECT_FALSE(platform::readDictionaryValue(kFile, "a")) << "a directory";
  std::filesystem::remove(hostPath(kFile));

  ASSERT_EQ(::mkfifo(hostPath(kFile).c_str(), 0644), 0);
  const int writer = ::open(hostPath(kFile).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string fed = platform::serializeXml(Value(Dictionary{{"a", Value(1)}}));
  ASSERT_EQ(::write(writer, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
  EXPECT_FALSE(platform::readDictionaryValue(kFile, "a")) << "a FIFO with a writer";
  ::close(writer);
  std::filesystem::remove(hostPath(kFile));

  // Small, past the room a first read has, smaller again, then far larger: each read whole.
  for (const std::size_t padding :
       {std::size_t{0}, std::size_t{6000}, std::size_t{10}, std::size_t{100000}}) {
    SCOPED_TRACE(padding);
    const Dictionary d{{"a", Value(std::int64_t(padding))},
                       {"pad", Value(std::string(padding, 'x'))}};
    writeBytes(kFile, platform::serializeXml(Value(d)));
    EXPECT_EQ(platform::readDictionaryValue(kFile, "a"), Value(std::int64_t(padding)));
    EXPECT_EQ(platform::readDictionaryValue(kFile, "pad"), Value(std::string(padding, 'x')));
  }
}

TEST_F(PropertyListFileTest, NulInsideATextAndNegativeIntegersAreReadSafely) {
  // libplist asserts on a NUL inside a string through its plain getter, and keeps integers
  // unsigned; neither may reach a reader.
  writeBytes(kFile, platform::binaryPlist(Dictionary{{"minus", Value(std::int64_t{-5})}}));
  EXPECT_EQ(platform::readDictionary(kFile), Dictionary({{"minus", Value(std::int64_t{-5})}}));

  // A binary string object of type ASCII holding "a\0b": written by hand, since libplist
  // can't make one.
  const unsigned char bplist[] = {
      'b',  'p',  'l',  'i', 's', 't', '0', '0',
      0xD1, 0x01, 0x02,                             // dict of 1: key ref 1, value ref 2
      0x53, 'n',  'u',  'l',                        // "nul"
      0x53, 'a',  0x00, 'b',                        // "a\0b"
      0x08, 0x0B, 0x0F,                             // offset table
      0,    0,    0,    0,   0,   0,   1,   1,      // trailer: offset size 1, ref size 1
      0,    0,    0,    0,   0,   0,   0,   3,      // 3 objects
      0,    0,    0,    0,   0,   0,   0,   0,      // top object 0
      0,    0,    0,    0,   0,   0,   0,   0x13};  // offset table at 19
  writeBytes(kFile, std::string(reinterpret_cast<const char*>(bplist), sizeof bplist));
  const auto dict = platform::readDictionary(kFile);
  // libplist 2.2 ends the text at the NUL; what matters is that the reader survives it.
  ASSERT_EQ(dict.size(), 1u);
  ASSERT_TRUE(dict.begin()->second.isString());
  EXPECT_TRUE(dict.begin()->second.asString().starts_with("a"));
}

TEST_F(PropertyListFileTest, WriteKeepsTheModeAndCreatesMissingDirectories) {
  ASSERT_FALSE(std::filesystem::exists(hostPath(kFile).parent_path()));
  ASSERT_TRUE(platform::writePropertyList(kFile, Dictionary{{"a", Value(true)}}));
  struct stat st {};
  ASSERT_EQ(::stat(hostPath(kFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file";

  ::chmod(hostPath(kFile).c_str(), 0600);
  ASSERT_TRUE(platform::writePropertyList(kFile, Dictionary{{"a", Value(false)}}));
  ASSERT_EQ(::stat(hostPath(kFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the old file's mode is kept";
}

TEST_F(PropertyListFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_TRUE(platform::writePropertyList(kFile, Dictionary{{"a", Value(true)}}));
  const std::string before = readBytes(kFile);
  // A directory where the file should be: the rename over it fails (as root, too).
  const std::string_view blocked = "/var/mobile/Library/Preferences/blocked.plist";
  std::filesystem::create_directories(hostPath(blocked) / "child");

  std::vector<platform::Effect> effects;
  auto previous = platform::setEffectSink([&](const platform::Effect& e) { effects.push_back(e); });
  EXPECT_FALSE(platform::writePropertyList(blocked, Dictionary{{"a", Value(false)}}));
  platform::setEffectSink(previous);

  ASSERT_EQ(effects.size(), 1u);
  const auto* written = std::get_if<platform::effect::FileWritten>(&effects[0]);
  ASSERT_NE(written, nullptr);
  EXPECT_FALSE(written->ok);
  EXPECT_FALSE(written->error.empty());
  EXPECT_EQ(readBytes(kFile), before);
  for (const auto& entry : std::filesystem::directory_iterator(hostPath(kFile).parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().find(".tmp-") != std::string::npos)
        << "left behind: " << entry.path();
  }
}

TEST_F(PropertyListFileTest, SymlinkAtTheTargetIsReplacedNotFollowed) {
  const auto outside = root() / "outside.plist";
  ASSERT_TRUE(
      platform::writePropertyListFile(outside, Dictionary{{"keep", Value(true)}}).hasValue());
  std::filesystem::create_directories(hostPath(kFile).parent_path());
  std::filesystem::create_symlink(outside, hostPath(kFile));

  ASSERT_TRUE(platform::writePropertyList(kFile, Dictionary{{"new", Value(true)}}));
  EXPECT_FALSE(std::filesystem::is_symlink(hostPath(kFile)));
  EXPECT_EQ(platform::readPropertyListFile(outside), Value(Dictionary{{"keep", Value(true)}}));
}

// A read-modify-write reads the file beside its lock: the mode it keeps and what it reads must
// be the path's own, a symlink at the target read through (inside the root) and then replaced.
TEST_F(PropertyListFileTest, UpdateKeepsTheModeAndReadsThroughASymlinkItThenReplaces) {
  ASSERT_TRUE(platform::writePropertyList(kFile, Dictionary{{"a", Value(true)}}));
  ::chmod(hostPath(kFile).c_str(), 0640);
  ASSERT_TRUE(platform::updateDictionary(kFile, [](Dictionary& d) {
    d["b"] = Value(true);
    return true;
  }));
  struct stat st {};
  ASSERT_EQ(::stat(hostPath(kFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old file's mode is kept";

  const std::string_view linked = "/var/mobile/Library/Preferences/linked.plist";
  ASSERT_TRUE(platform::writePropertyList(linked, Dictionary{{"old", Value(1)}}));
  ::chmod(hostPath(linked).c_str(), 0600);
  std::filesystem::remove(hostPath(kFile));
  std::filesystem::create_symlink("linked.plist", hostPath(kFile));
  ASSERT_TRUE(platform::updateDictionary(kFile, [](Dictionary& d) {
    d["new"] = Value(2);
    return true;
  }));
  EXPECT_FALSE(std::filesystem::is_symlink(hostPath(kFile)));
  EXPECT_EQ(platform::readDictionary(kFile), (Dictionary{{"new", Value(2)}, {"old", Value(1)}}));
  ASSERT_EQ(::stat(hostPath(kFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file, not the link's target's mode";
  EXPECT_EQ(platform::readDictionary(linked), (Dictionary{{"old", Value(1)}}));
}

TEST_F(PropertyListFileTest, UpdateStartsFromEmptyForAFileThatIsNotADictionary) {
  writeBytes(kFile, platform::serializeXml(Value(Array{Value("x")})));
  ASSERT_TRUE(platform::updateDictionary(kFile, [](Dictionary& d) {
    EXPECT_TRUE(d.empty());
    d["k"] = Value(std::int64_t{1});
    return true;
  }));
  EXPECT_EQ(platform::readDictionary(kFile), Dictionary({{"k", Value(std::int64_t{1})}}));

  EXPECT_FALSE(platform::updateDictionary(kFile, [](Dictionary& d) {
    d.clear();
    return false;  // write nothing
  }));
  EXPECT_EQ(platform::readDictionary(kFile).size(), 1u);
}

}  // namespace
}  // namespace zephlo::test
