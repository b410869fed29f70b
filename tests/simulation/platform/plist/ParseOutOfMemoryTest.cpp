// Running out of memory while parsing is a failed read, never content that is not a property
// list: the XML reader throws std::bad_alloc, and a writer then leaves the file as it was instead
// of replacing it with an empty dictionary and its one change.
#include <gtest/gtest.h>

#include <new>
#include <pugixml.hpp>
#include <string>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/plist/XmlPropertyList.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

void* noMemory(size_t) { return nullptr; }

// Every allocation pugixml makes fails while one of these lives.
class FailingXmlAllocations {
 public:
  FailingXmlAllocations()
      : allocate_(pugi::get_memory_allocation_function()),
        deallocate_(pugi::get_memory_deallocation_function()) {
    pugi::set_memory_management_functions(noMemory, deallocate_);
  }
  FailingXmlAllocations(const FailingXmlAllocations&) = delete;
  FailingXmlAllocations& operator=(const FailingXmlAllocations&) = delete;
  ~FailingXmlAllocations() { pugi::set_memory_management_functions(allocate_, deallocate_); }

 private:
  pugi::allocation_function allocate_;
  pugi::deallocation_function deallocate_;
};

// More nodes than fit in the document's own first page, so the parse must allocate. The
// comment puts the file outside the form this system writes, which is read without pugixml.
std::string aFile() {
  Dictionary d;
  for (int i = 0; i < 200; ++i) d.insert_or_assign("key" + std::to_string(i), Value(i));
  std::string xml = platform::serializeXml(Value(std::move(d)));
  xml.insert(xml.find("<dict>"), "<!-- another writer -->\n");
  return xml;
}

TEST(ParseOutOfMemoryTest, TheXmlReaderThrowsBadAlloc) {
  const std::string xml = aFile();
  ASSERT_TRUE(platform::parsePropertyList(xml).has_value());
  FailingXmlAllocations failing;
  EXPECT_THROW(platform::parseXmlPropertyList(xml), std::bad_alloc);
  EXPECT_THROW(platform::parsePropertyList(xml), std::bad_alloc);
  std::string copy = xml;
  EXPECT_THROW(platform::parsePropertyListEntryInPlace(copy, "key1"), std::bad_alloc);
}

class ParseOutOfMemoryFileTest : public TempDeviceTest {};

TEST_F(ParseOutOfMemoryFileTest, AWriterLeavesTheFileAsItWas) {
  constexpr std::string_view kFile = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
  const std::string xml = aFile();
  writeBytes(kFile, xml);
  {
    FailingXmlAllocations failing;
    const auto outcome = platform::updateDictionary(kFile, [](Dictionary& d) {
      d.insert_or_assign("enabled", Value(false));
      return true;
    });
    EXPECT_EQ(outcome.result, platform::DictionaryUpdate::Result::Failed);
    EXPECT_NE(outcome.error.message().find("out of memory"), std::string::npos)
        << outcome.error.message();
  }
  EXPECT_EQ(readBytes(kFile), xml);
}

}  // namespace
}  // namespace zephlo::test
