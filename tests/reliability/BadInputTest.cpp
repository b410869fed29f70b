// Every kind of bad file a reader may meet, each read once by a fresh process that measures the
// read: it gives what readers are promised (an unreadable file is an empty dictionary), within
// 64 MB of extra memory, without a signal and without hanging. How long each read takes is a
// benchmark's figure (bench/hostile_read_bench.cpp); here it is only reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/base/AtomicFile.h"
#include "platform/plist/BinaryPropertyListGuard.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;
using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;
using namespace hostile;

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
constexpr double kMemoryBoundMb = 64;

// A preference domain as a user leaves it, with one value of every kind a file can hold.
Value realDomain() {
  Dictionary d{{"enabled", Value(true)},
               {"sound", Value(false)},
               {"bannerAction", Value(1)},
               {"scrollSize", Value(412.5)},
               {"whiteList1", Value("Home")},
               {"whiteList2", Value("Café – 東京")},
               {"blackList1", Value("<&>\"")},
               {"stamp", Value(Date{123456789})},
               {"blob", Value(Data{"\x01\x02"})},
               {"list", Value(Array{Value("a"), Value(2)})},
               {"nested", Value(Dictionary{{"k", Value(Dictionary{})}})}};
  for (int i = 2; i <= 10; ++i)
    d["blackList" + std::to_string(i)] = Value("net" + std::to_string(i));
  return d;
}

struct Measured {
  int status = -1;
  bool finished = false;
  Dictionary read;
  long long keys = -1;
  double ms = 0;
  double extraMb = 0;
  std::string line;
};

class BadInputTest : public TempDeviceTest {
 protected:
  // Reads the domain once in a fresh process; what it read comes back through a file.
  Measured readInChild(std::chrono::seconds timeout = 30s) {
    Measured m;
    const auto out = root() / "read-result.plist";
    std::filesystem::remove(out);
    ChildProcess child({"read-once", root().string(), std::string(kDomain), out.string()});
    auto line = child.readLine(timeout);
    if (!line) {
      child.kill(SIGKILL);
      m.status = child.wait();
      return m;
    }
    m.finished = true;
    m.line = *line;
    auto f = fieldsOf(*line);
    m.keys = f.count("keys") ? f["keys"] : -1;
    m.ms = static_cast<double>(f["us"]) / 1000.0;
    m.extraMb = static_cast<double>(f["rss-kb"]) / 1024.0;
    m.status = child.wait();
    if (auto v = platform::readPropertyListFile(out); v && v->isDictionary())
      m.read = v->asDictionary();
    return m;
  }

  void put(std::string_view bytes) {
    std::filesystem::remove_all(hostPath(kDomain));
    writeBytes(kDomain, bytes);
  }

  // The checks every row shares: it ended by itself, without a signal, within the memory bound.
  void expectWithinBounds(const std::string& what, const Measured& m, double memoryBoundMb) {
    EXPECT_TRUE(m.finished) << what << ": the reader hung";
    EXPECT_EQ(m.status, 0) << what << ": the reader ended with " << m.status;
    EXPECT_LE(m.extraMb, memoryBoundMb * boundSlack()) << what << ": " << m.line;
  }
};

TEST_F(BadInputTest, EachBadFileReadsAsPromisedInLittleMemory) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string what;
    std::function<void()> make;
    Dictionary expected;  // empty: unreadable
  };
  const auto file = hostPath(kDomain);
  std::vector<Case> cases = {
      {"missing", [&] { std::filesystem::remove_all(file); }, {}},
      {"empty", [&] { put(""); }, {}},
      {"XML with an array at the top",
       [&] { put(platform::serializeXml(Value(Array{Value("a")}))); },
       {}},
      {"XML with a text at the top", [&] { put(platform::serializeXml(Value("just text"))); }, {}},
      {"binary with an array at the top",
       [&] { put(platform::binaryPlist(Value(Array{Value(1)}))); },
       {}},
      {"XML, NUL in a string",
       [&] { put(bytes("<dict><key>k</key><string>a\0b</string><key>z</key><true/></dict>")); },
       {{"k", Value("a" + replacement + "b")}, {"z", Value(true)}}},
      {"XML, NUL in a key",
       [&] { put(bytes("<dict><key>k\0</key><string>v</string><key>z</key><true/></dict>")); },
       {{"k" + replacement, Value("v")}, {"z", Value(true)}}},
      // Read whole, NUL and all; the reader reports what it read as XML, where a text ends at
      // its first NUL (as libplist writes it), so the NUL and what follows it do not show.
      {"binary, NUL in a string",
       [&] { put(binaryPair("nul", std::string("a\0b", 3))); },
       {{"nul", Value("a")}}},
      {"binary, NUL in a key",
       [&] { put(binaryPair(std::string("n\0l", 3), "v")); },
       {{"n", Value("v")}}},
      {"XML, invalid UTF-8",
       [&] {
         put("<dict><key>k</key><string>a\xff\xfe b \xc3</string><key>z</key><true/></dict>");
       },
       {{"k", Value("a\xff\xfe b \xc3")}, {"z", Value(true)}}},
      {"XML nested 100,000 deep", [&] { put(hostile::nestedXml(100000)); }, {}},
      {"binary nested 50,000 deep",
       [&] {
         std::vector<std::string> objects;
         for (std::uint64_t i = 0; i + 1 < 50000; ++i) objects.push_back("\xA1" + ref(i + 1, true));
         objects.push_back(std::string(1, '\xA0'));
         put(binary(objects));
       },
       {}},
      {"shared-reference bomb of 2^40 values", [&] { put(sharedReferenceBomb(39)); }, {}},
      {"XML entity expansion", [&] { put(hostile::entityExpansion()); }, {}},
      {"a directory",
       [&] {
         std::filesystem::remove_all(file);
         std::filesystem::create_directories(file);
       },
       {}},
      {"a FIFO",
       [&] {
         std::filesystem::remove_all(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
       },
       {}},
      {"/dev/zero through a symlink",
       [&] {
         std::filesystem::remove_all(file);
         std::filesystem::create_symlink("/dev/zero", file);
       },
       {}},
      {"a sparse file past the size limit",
       [&] {
         put("");
         ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(platform::kMaxReadFileSize + 1)), 0);
       },
       {}},
  };

  std::filesystem::create_directories(file.parent_path());
  for (const auto& c : cases) {
    c.make();
    const Measured m = readInChild();
    report(c.what + ": " + m.line);
    expectWithinBounds(c.what, m, kMemoryBoundMb);
    EXPECT_EQ(m.read, c.expected) << c.what;
  }
}

// Every cut of a real file, read the same way: never a part of the file, only all or nothing.
TEST_F(BadInputTest, EveryTruncationReadsAsNothingOrAsTheWholeFile) {
  struct Form {
    const char* what;
    std::string bytes;
  };
  const Form forms[] = {{"XML", platform::serializeXml(realDomain())},
                        {"binary", platform::binaryPlist(realDomain())}};
  for (const auto& form : forms) {
    const auto source = root() / "source.plist";
    {
      std::ofstream out(source, std::ios::binary);
      out.write(form.bytes.data(), static_cast<std::streamsize>(form.bytes.size()));
    }
    std::filesystem::create_directories(hostPath(kDomain).parent_path());
    ChildProcess child({"read-prefixes", root().string(), std::string(kDomain), source.string()});
    auto line = child.readLine(120s);
    ASSERT_TRUE(line) << form.what << ": the reader hung";
    EXPECT_EQ(child.wait(), 0) << form.what;
    report(std::string(form.what) + " file of " + std::to_string(form.bytes.size()) +
           " bytes, every truncation: " + *line);
    auto f = fieldsOf(*line);
    EXPECT_EQ(f["other"], 0) << form.what << ": a truncated file read as part of its keys";
    EXPECT_EQ(f["empty"] + f["full"], static_cast<long long>(form.bytes.size())) << *line;
    EXPECT_LE(static_cast<double>(f["rss-kb"]) / 1024.0, kMemoryBoundMb * boundSlack()) << *line;
  }
}

// A shared-reference bomb that stays under the guard's node limit: each reference is followed,
// so the reader builds the whole tree.
TEST_F(BadInputTest, ASharedReferenceBombUnderTheNodeLimitIsRefusedInLittleMemory) {
  // `depth` arrays and a leaf stand for 2^(depth+1) - 1 values; take the deepest under the limit.
  int depth = 0;
  while ((std::uint64_t{1} << (depth + 2)) - 1 <= platform::kMaxBinaryPropertyListNodes) ++depth;
  put(sharedReferenceBomb(depth));
  const Measured m = readInChild(120s);
  report("bomb of " + std::to_string((std::uint64_t{1} << (depth + 1)) - 1) + " values in " +
         std::to_string(std::filesystem::file_size(hostPath(kDomain))) + " bytes: " + m.line +
         " status " + std::to_string(m.status));
  expectWithinBounds("bomb under the node limit", m, kMemoryBoundMb);
  EXPECT_TRUE(m.read.empty());
}

// A 100 MB history log is a real file, not a bad one: it reads whole, in memory that grows with
// its size and no faster. Its time per byte against a 1 MB log's is reported, and measured by
// BM_HistoryLogRead.
TEST_F(BadInputTest, AHundredMegabyteFileReadsWholeInMemoryInProportion) {
  const size_t perMb = (1 << 20) / 67;
  const std::string small = historyLog(perMb);
  put(small);
  const Measured m1 = readInChild();
  ASSERT_EQ(m1.keys, 1) << m1.line;
  const std::string big = historyLog(perMb * 100);
  put(big);
  const Measured m = readInChild(600s);
  const double ratio =
      (m.ms / static_cast<double>(big.size())) / (m1.ms / static_cast<double>(small.size()));
  report("1 MB log: " + m1.line + "; " + std::to_string(big.size() >> 20) + " MB log: " + m.line +
         " (" + std::to_string(ratio) + " x the 1 MB log's time per byte)");
  ASSERT_EQ(m.status, 0);
  ASSERT_EQ(m.keys, 1) << m.line;
  const Value* lines = platform::find(m.read, "History");
  ASSERT_TRUE(lines && lines->isArray());
  EXPECT_EQ(lines->asArray().size(), perMb * 100);
  // The bytes and the values they become, each about the file's size, and some room.
  const double sizeMb = static_cast<double>(big.size()) / (1 << 20);
  EXPECT_LE(m.extraMb, (kMemoryBoundMb + 4 * sizeMb) * boundSlack()) << m.line;
}

}  // namespace
}  // namespace zephlo::test
