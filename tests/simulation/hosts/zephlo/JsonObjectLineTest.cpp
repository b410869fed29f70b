// The --json lines the commands write field by field are the bytes a JSON tree of the same
// fields gives (jsonLine(toJson(...))), over every kind of value, nesting, and texts that need
// care: invalid UTF-8, controls, DEL and C1, quotes, characters past the BMP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/JsonValue.h"
#include "tests/support/FailingAllocation.h"

namespace zephlo::host {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

std::vector<std::string> oddTexts() {
  return {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      std::string("nul\0inside", 10),
      "\x01\x08\t\n\x0b\x0c\r\x1b[2J\x1f",
      "del \x7f end",
      "c1 \xc2\x80 \xc2\x85 \xc2\x9f, not c1 \xc2\xa0 \xc2\xbf",
      "latin caf\xc3\xa9, cjk \xe4\xb8\xad, emoji \xf0\x9f\x98\x80",
      "bom and nonchars \xef\xbb\xbf \xef\xbf\xbe \xef\xbf\xbf",
      "lone continuation \x80 and \xbf",
      "bad lead \xff\xfe\xc0\xc1\xf5",
      "caf\xe9\xff",
      "truncated at end \xe4\xb8",
      "truncated in middle \xe4\xb8x \xf0\x9f\x98y",
      "overlong \xc0\xaf \xe0\x80\xaf",
      "surrogate \xed\xa0\x80 \xed\xbf\xbf",
      "past max \xf4\x90\x80\x80",
      "\xc2",
      "\xc2\xc2\x85",
      "\xe2\x82\xac\xc2\x9b[31m",
      std::string(600, 'x') + "\xc2\x9b" + std::string(600, '\x7f'),
  };
}

std::vector<Value> scalars() {
  std::vector<Value> out = {
      Value(),
      Value(platform::Null{}),
      Value(true),
      Value(false),
      Value(0),
      Value(-1),
      Value(std::numeric_limits<std::int64_t>::min()),
      Value(std::numeric_limits<std::int64_t>::max()),
      Value(static_cast<std::uint64_t>(INT64_MAX) + 1),
      Value(std::numeric_limits<std::uint64_t>::max()),
      Value::integerPastRange(true),
      Value::integerPastRange(false),
      Value(0.0),
      Value(-0.0),
      Value(1.0),
      Value(0.1),
      Value(-2.5e-7),
      Value(1e300),
      Value(5e-324),
      Value(123456789012345680.0),
      Value(std::nan("")),
      Value(std::numeric_limits<double>::infinity()),
      Value(-std::numeric_limits<double>::infinity()),
      Value(platform::Data{}),
      Value(platform::Data{std::string("\x00\xff\x7f\x80zz", 6)}),
      Value(platform::Data{std::string(1000, '\xc2')}),
      Value(platform::Date{0}),
      Value(platform::Date{-978307200.5}),
      Value(platform::Date{7.25e8}),
      Value(platform::Uid{0}),
      Value(platform::Uid{std::numeric_limits<std::uint32_t>::max()}),
      Value(Array{}),
      Value(Dictionary{}),
  };
  for (const auto& t : oddTexts()) out.emplace_back(t);
  return out;
}

// Every scalar in an array, in a dictionary under each odd key, and both nested a few deep.
std::vector<Value> table() {
  std::vector<Value> out = scalars();
  Array all(out.begin(), out.end());
  Dictionary keyed;
  const auto texts = oddTexts();
  for (size_t i = 0; i < texts.size(); ++i) keyed.emplace(texts[i], out[i % out.size()]);
  out.emplace_back(all);
  out.emplace_back(keyed);
  out.emplace_back(Array{Value(keyed), Value(Array{Value(all), Value(Dictionary{})}), Value()});
  out.emplace_back(Dictionary{{"a", Value(Array{Value(keyed)})},
                              {"data", Value(platform::Data{"x"})},
                              {"z", Value(Dictionary{{"deep", Value(all)}})}});
  return out;
}

TEST(JsonObjectLineTest, EachValueIsWrittenAsItsTreeWouldBe) {
  for (const Value& v : table()) {
    SCOPED_TRACE(platform::describe(v));
    EXPECT_EQ(JsonObjectLine().add("value", v).line(), jsonLine(Json{{"value", toJson(v)}}));
    if (v.isDictionary()) {
      EXPECT_EQ(JsonObjectLine().addAll(v.asDictionary()).line(),
                jsonLine(toJson(v.asDictionary())));
    }
  }
}

TEST(JsonObjectLineTest, FieldsKeepTheirOrderAndTextListsAreArrays) {
  const auto texts = oddTexts();
  Json tree{{"zeta", true}, {"alpha", nullptr}};
  tree["lines"] = texts;
  for (const auto& t : texts) tree[t] = t;
  JsonObjectLine line{{"zeta", Value(true)}, {"alpha", Value()}};
  line.add("lines", texts);
  for (const auto& t : texts) line.add(t, Value(t));
  EXPECT_EQ(line.line(), jsonLine(tree));
  EXPECT_EQ(JsonObjectLine().line(), jsonLine(Json::object()));
  EXPECT_EQ(JsonObjectLine().add("none", std::vector<std::string>{}).line(),
            jsonLine(Json{{"none", Json::array()}}));
}

// Objects within keep their own order, alone and in arrays, as a command's nested output (prefs
// show's files, settings rows' rows) is written.
TEST(JsonObjectLineTest, ObjectsWithinKeepTheirOrder) {
  Json inner{{"zeta", 1}, {"alpha", "\x7f"}};
  Json tree{{"one", inner},
            {"many", Json::array({inner, Json::object(), inner})},
            {"empty", Json::array()}};
  JsonObjectLine object{{"zeta", Value(1)}, {"alpha", Value("\x7f")}};
  JsonObjectLine line;
  line.add("one", object)
      .add("many", std::vector<JsonObjectLine>{object, JsonObjectLine(), object})
      .add("empty", std::vector<JsonObjectLine>{});
  EXPECT_EQ(line.line(), jsonLine(tree));
}

TEST(JsonObjectLineTest, AnEffectLineIsItsKindThenItsFields) {
  // As the effect printer wrote it from a tree: the kind first, each field set on it in turn (a
  // field named "effect" replacing the kind where it stands).
  auto treeLine = [](const std::string& kind, const Dictionary& fields) {
    Json j{{"effect", kind}};
    for (const auto& [k, v] : fields) j[k] = toJson(v);
    return jsonLine(j);
  };
  const Dictionary written{{"path", Value("/var/mobile/Library/Preferences/caf\xe9\x7f.plist")},
                           {"ok", Value(false)},
                           {"error", Value("out of memory")}};
  Dictionary withEffect = written;
  withEffect.emplace("effect", Value(Array{Value(1)}));
  for (const auto& fields : {written, withEffect, Dictionary{}}) {
    for (const auto& v : table()) {
      Dictionary f = fields;
      f.insert_or_assign("value", v);
      EXPECT_EQ(effectJsonLine("file-written", f), treeLine("file-written", f));
    }
  }
}

// A line is made where the platform's work goes on (between a file's rename and its signal): an
// allocation that fails while it is written is a std::bad_alloc its caller handles, at every
// allocation, never an end of the process (a JSON tree dropped then allocates where it cannot
// throw).
TEST(JsonObjectLineTest, MemoryRunningOutWhileALineIsWrittenIsABadAlloc) {
  const auto values = table();
  Dictionary fields{{"ok", Value(false)}, {"value", Value(Array(values.end() - 4, values.end()))}};
  const std::string whole = effectJsonLine("file-written", fields);
  int failedRuns = 0;
  for (long allowed = 0;; ++allowed) {
    std::string line;
    bool threw = false;
    test::failAllocationAfter(allowed);
    try {
      line = effectJsonLine("file-written", fields);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = test::stopFailingAllocations();
    EXPECT_EQ(threw, failed) << "allocation " << allowed;
    if (!failed) {
      EXPECT_EQ(line, whole);
      break;
    }
    ++failedRuns;
  }
  EXPECT_GT(failedRuns, 10);
}

}  // namespace
}  // namespace zephlo::host
