// Fuzz target: the history log read as views into its bytes (StringArrayViews.h) against the full
// reader, and the delete's rewrite from those bytes.
//
// The input is read twice: as a whole file, and as the lines of a "History" array in the
// writer's own form (each input line inside "\t\t<string>...</string>"), so that the lines'
// texts, references and markup reach the views. Either way the views must give exactly the
// array the full reader gives under "History" (nothing when it gives none), element by element
// and as text; and where the file's bytes are viewed, each of the first and last element's line
// taken out must read back as the same file with that one element gone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/StringArrayViews.h"

namespace {

constexpr std::string_view kKey = "History";

void check(const std::string& bytes) {
  std::string copy = bytes;
  const auto full = platform::parsePropertyListEntryInPlace(copy, kKey);
  const auto views = platform::StringArrayViews::fromBytes(bytes, kKey);
  const bool array = full && full->isArray();
  FUZZ_CHECK(views.has_value() == array, "views " + std::to_string(views.has_value()));
  if (!views) return;
  const platform::Array& expected = full->asArray();
  FUZZ_CHECK(views->size() == expected.size(), std::to_string(views->size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const platform::Value& e = expected[i];
    FUZZ_CHECK(views->value(i) == e, platform::describe(e));
    FUZZ_CHECK(views->text(i) == (e.isString() ? e.asString() : platform::describe(e)),
               platform::describe(e));
  }
  if (!views->viewsBytes() || expected.empty()) return;
  std::string wholeCopy = bytes;
  const auto whole = platform::parsePropertyListInPlace(wholeCopy);
  FUZZ_CHECK(whole && whole->isDictionary(), "viewed bytes that are no dictionary");
  for (std::size_t i : {std::size_t{0}, expected.size() - 1}) {
    auto out = views->withoutLine(i, bytes);
    FUZZ_CHECK(out.has_value(), "no bytes without a line");
    auto changed = *whole;
    auto& lines = changed.asDictionary().find(kKey)->second.asArray();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    FUZZ_CHECK(platform::parsePropertyListInPlace(*out) == changed, "line " + std::to_string(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  check(input);
  std::string file =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key>History</key>\n\t<array>\n";
  std::size_t from = 0;
  while (from < input.size()) {
    std::size_t end = input.find('\n', from);
    if (end == std::string::npos) end = input.size();
    file += "\t\t<string>";
    file.append(input, from, end - from);
    file += "</string>\n";
    from = end + 1;
  }
  file += "\t</array>\n\t<key>Version</key>\n\t<integer>3</integer>\n</dict>\n</plist>\n";
  check(file);
  return 0;
}
