// Fuzz target: the guarded read path of property lists in every form (XML, binary, the old text
// form, UTF-16), and the XML writer behind every file the system writes.
//
// Any bytes: parsePropertyList must return (ASan and UBSan watch the XML reader, the binary
// guard and reader, and pugixml behind them), parsing in place must agree with parsing a copy,
// and reading one entry must give what the whole parse holds under that key (nothing when the
// whole is unreadable, not a dictionary, or lacks the key). Whatever
// parses must survive the system's own write: serializeXml of it parses again, to the value
// PlistOracle.h says the XML form keeps (NaN equal to NaN; text cut at a NUL; dates in whole
// seconds rounded down; nothing and null dropped; a dictionary of CF$UID alone a UID), and
// xmlCannotHold, the check that refuses a read-modify-write, names a loss exactly when that
// value is not the one read (fractions of a second aside). Once through that loss, writing is a
// fixed point: the value read back writes the very same bytes again. The XML reader's scanner of
// the written form reads every input, and every written text, as pugixml's tree reader reads it.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/PlistOracle.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlPropertyList.h"

using zephlo::fuzz::afterXmlRoundTrip;
using zephlo::fuzz::sameValue;
using zephlo::fuzz::showBoth;

namespace {

// The single-entry read, for a few keys the file has (first, second, last) and one it lacks.
void checkEntries(std::string_view bytes, const std::optional<platform::Value>& whole) {
  const platform::Dictionary* dict =
      whole && whole->isDictionary() ? &whole->asDictionary() : nullptr;
  std::vector<std::string> keys{"enabled", std::string("\x01no such key", 12)};
  if (dict && !dict->empty()) {
    keys.push_back(dict->begin()->first);
    if (dict->size() > 1) keys.push_back(std::next(dict->begin())->first);
    keys.push_back(dict->rbegin()->first);
  }
  for (const auto& key : keys) {
    std::string copy(bytes);
    const auto entry = platform::parsePropertyListEntryInPlace(copy, key);
    const platform::Value* want = dict ? platform::find(*dict, key) : nullptr;
    FUZZ_CHECK(entry.has_value() == (want != nullptr),
               "the entry read " + std::string(entry ? "finds" : "misses") + " key " +
                   platform::describe(platform::Value(key)));
    if (want) FUZZ_CHECK(sameValue(*want, *entry), showBoth(*want, *entry));
  }
}

}  // namespace

// The XML reader reads the form this system writes with a scanner of its own and hands anything
// else to pugixml's tree: whatever the scanner takes must read as the tree reads it, whole and
// entry by entry.
void checkAgainstTree(std::string_view xml) {
  const auto tree = platform::detail::parseXmlPropertyListByTree(xml, std::nullopt);
  const auto read = platform::parseXmlPropertyList(xml);
  FUZZ_CHECK(read.has_value() == tree.has_value(),
             std::string("the XML reader ") + (read ? "reads" : "refuses") +
                 " what the tree reader " + (tree ? "reads" : "refuses"));
  if (tree) FUZZ_CHECK(sameValue(*tree, *read), showBoth(*tree, *read));
  const platform::Dictionary* dict = tree && tree->isDictionary() ? &tree->asDictionary() : nullptr;
  std::vector<std::string> keys{"enabled", "CF$UID"};
  if (dict && !dict->empty()) keys.push_back(dict->rbegin()->first);
  for (const auto& key : keys) {
    std::string copy(xml);
    const auto entry = platform::parseXmlPropertyListEntryInPlace(copy, key);
    const auto want = platform::detail::parseXmlPropertyListByTree(xml, key);
    FUZZ_CHECK(entry.has_value() == want.has_value(),
               "the entry read disagrees with the tree reader on key " +
                   platform::describe(platform::Value(key)));
    if (want) FUZZ_CHECK(sameValue(*want, *entry), showBoth(*want, *entry));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkAgainstTree(bytes);
  const auto parsed = platform::parsePropertyList(bytes);

  std::string copy(bytes);
  const auto inPlace = platform::parsePropertyListInPlace(copy);
  FUZZ_CHECK(parsed.has_value() == inPlace.has_value(), "parsing in place disagrees");
  if (parsed) FUZZ_CHECK(sameValue(*parsed, *inPlace), showBoth(*parsed, *inPlace));
  checkEntries(bytes, parsed);
  if (!parsed) return 0;

  const std::string xml = platform::serializeXml(*parsed);
  checkAgainstTree(xml);
  const auto reread = platform::parsePropertyList(xml);
  FUZZ_CHECK(reread.has_value(), "the written XML does not parse:\n" + xml);
  const platform::Value expected = afterXmlRoundTrip(*parsed);
  const auto lost = platform::xmlCannotHold(*parsed);
  FUZZ_CHECK(lost.has_value() != zephlo::fuzz::xmlKeeps(*parsed),
             (lost ? "refused for " + *lost + ", though XML keeps it: "
                   : std::string("not refused, though XML changes it: ")) +
                 platform::describe(*parsed));
  FUZZ_CHECK(sameValue(expected, *reread), showBoth(expected, *reread));

  const std::string again = platform::serializeXml(*reread);
  const auto third = platform::parsePropertyList(again);
  FUZZ_CHECK(third.has_value() && sameValue(*third, *reread), "the second write loses data");
  FUZZ_CHECK(platform::serializeXml(*third) == again, "writing is not a fixed point:\n" + again);
  return 0;
}
