// Rows: properties by kind (values, objects, classes), the identifier, cell types by name.
#include <gtest/gtest.h>

#include <vector>

#include "platform/preferencesframework/PSSpecifier.h"
#include "platform/preferencesframework/PSTableCell.h"
#include "platform/preferencesframework/PSTextFieldSpecifier.h"
#include "platform/uikit/UIImage.h"

namespace {

TEST(SpecifierTest, EachPropertyIsReadOnlyAsTheKindItHolds) {
  auto row = PSSpecifier::preferenceSpecifierNamed("Sound", nullptr, "", "", nullptr, PSSwitchCell,
                                                   nullptr);
  auto icon = std::make_shared<UIImage>();
  row->setProperty(platform::Value("sound"), "key");
  row->setProperty(platform::Value(true), "default");
  row->setProperty(platform::id(icon), "iconImage");
  row->setProperty(&PSTableCell::class_(), "cellClass");

  struct Case {
    const char* key;
    bool value, text, object, cls;
  };
  for (const Case c :
       {Case{"key", true, true, false, false}, Case{"default", true, false, false, false},
        Case{"iconImage", false, false, true, false}, Case{"cellClass", false, false, false, true},
        Case{"missing", false, false, false, false}}) {
    EXPECT_EQ(!row->valueForProperty(c.key).isNothing(), c.value) << c.key;
    EXPECT_EQ(!row->textProperty(c.key).empty(), c.text) << c.key;
    EXPECT_EQ(row->objectProperty<UIImage>(c.key) != nullptr, c.object) << c.key;
    EXPECT_EQ(row->classProperty(c.key) != nullptr, c.cls) << c.key;
    EXPECT_EQ(row->propertyForKey(c.key) != nullptr, c.key != std::string("missing")) << c.key;
  }
  EXPECT_EQ(row->objectProperty<PSSpecifier>("iconImage"), nullptr) << "an object of another class";
  EXPECT_EQ(row->objectProperty<UIImage>("iconImage"), icon);
  EXPECT_EQ(row->classProperty("cellClass"), &PSTableCell::class_());

  row->setProperty(platform::Value(false), "default");  // a second set replaces the first
  EXPECT_EQ(row->valueForProperty("default"), platform::Value(false));
  EXPECT_EQ(row->properties().size(), 4u);
}

TEST(SpecifierTest, TheIdentifierIsTheKeyElseTheName) {
  auto row = PSTextFieldSpecifier::preferenceSpecifierNamed(
      "SSID 1", nullptr, "setPreferenceValue:specifier:", "readPreferenceValue:", nullptr,
      PSEditTextCell, nullptr);
  EXPECT_TRUE(row->isKindOfClass(PSSpecifier::class_()));
  EXPECT_EQ(row->identifier(), "SSID 1");
  row->setProperty(platform::Value(7), "key");
  EXPECT_EQ(row->identifier(), "SSID 1") << "a key that is not a text";
  row->setProperty(platform::Value("whiteList1"), "key");
  EXPECT_EQ(row->identifier(), "whiteList1");
}

TEST(SpecifierTest, GroupsHaveNoTargetAndTheTargetIsHeldWeakly) {
  for (const auto& group :
       {PSSpecifier::emptyGroupSpecifier(), PSSpecifier::groupSpecifierWithName("Option")}) {
    EXPECT_EQ(group->cellType(), PSGroupCell);
    EXPECT_EQ(group->target(), nullptr);
    EXPECT_TRUE(group->setter().empty());
    EXPECT_TRUE(group->getter().empty());
  }
  EXPECT_EQ(PSSpecifier::groupSpecifierWithName("Option")->name(), "Option");

  auto pane = std::make_shared<NSObject>();
  auto row = PSSpecifier::preferenceSpecifierNamed("Enabled", pane, "set:", "get:", nullptr,
                                                   PSSwitchCell, nullptr);
  EXPECT_EQ(row->target(), pane);
  pane.reset();
  EXPECT_EQ(row->target(), nullptr);
}

TEST(CellTypeTest, CellClassNamesGiveTheirTypesAndUnknownNamesAGroup) {
  struct Case {
    const char* name;
    long type;
  };
  for (const Case c :
       {Case{"PSGroupCell", PSGroupCell}, Case{"PSLinkCell", PSLinkCell},
        Case{"PSSliderCell", PSSliderCell}, Case{"PSSwitchCell", PSSwitchCell},
        Case{"PSEditTextCell", PSEditTextCell}, Case{"PSSegmentCell", PSSegmentCell},
        Case{"PSButtonCell", PSButtonCell}, Case{"PSEditTextViewCell", PSEditTextViewCell},
        Case{"PSButton", PSGroupCell}, Case{"psbuttoncell", PSGroupCell}, Case{"", PSGroupCell}}) {
    EXPECT_EQ(PSTableCell::cellTypeFromString(c.name), c.type) << '"' << c.name << '"';
  }
}

}  // namespace
