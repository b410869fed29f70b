// What a row's control can give: input that no switch, choice, slider or text field could
// produce is refused with the values the control allows.
#include <gtest/gtest.h>

#include <cmath>

#include "prefcontract/RowInput.h"

namespace zephlo::test {
namespace {

using platform::Value;

// The root pane's "Scroll Size" slider and "Banner Action" choice, as their rows are made.
std::shared_ptr<PSSpecifier> scrollSizeRow(bool segmented) {
  auto row = PSSpecifier::preferenceSpecifierNamed("Scroll Size", nullptr, "", "", nullptr,
                                                   PSSliderCell, nullptr);
  row->setProperty(Value(100.0), "min");
  row->setProperty(Value(600.0), "max");
  row->setProperty(Value(segmented), "isSegmented");
  row->setProperty(Value(5), "segmentCount");
  return row;
}

RowControl bannerActionChoice() {
  auto row =
      PSSpecifier::preferenceSpecifierNamed("", nullptr, "", "", nullptr, PSSegmentCell, nullptr);
  row->setValues({Value(0), Value(1)}, {"Open WiFi", "Open Zephlo"});
  return rowControlOf(*row);
}

RowControl kind(long cellType) {
  return rowControlOf(
      *PSSpecifier::preferenceSpecifierNamed("", nullptr, "", "", nullptr, cellType, nullptr));
}

struct Case {
  const char* what;
  RowControl control;
  std::string text;
  std::optional<Value> gives;  // nullopt: refused
  std::string errorNames;      // a fragment the refusal must hold
};

TEST(RowInputTest, TextIsTypedAsTheControlGivesItOrRefusedNamingWhatItAllows) {
  const RowControl stepped = rowControlOf(*scrollSizeRow(true));
  const RowControl smooth = rowControlOf(*scrollSizeRow(false));
  const RowControl choice = bannerActionChoice();
  const RowControl onOff = kind(PSSwitchCell);
  const RowControl field = kind(PSEditTextCell);
  const std::string steps = "in steps of 100: give 100, 200, 300, 400, 500 or 600";
  const std::vector<Case> cases = {
      {"a stop of the segmented slider", stepped, "300", Value(300.0), ""},
      {"its ends", stepped, "100", Value(100.0), ""},
      {"", stepped, "600", Value(600.0), ""},
      {"a stop written otherwise", stepped, "3e2", Value(300.0), ""},
      {"between two stops", stepped, "250", std::nullopt, steps + ", not \"250\""},
      {"past the end", stepped, "700", std::nullopt, steps},
      {"NaN", stepped, "nan", std::nullopt, steps},
      {"infinite", stepped, "inf", std::nullopt, steps},
      {"too large for a double", stepped, "1e400", std::nullopt, steps},
      {"not a number", stepped, "wide", std::nullopt, steps},
      {"empty", stepped, "", std::nullopt, steps},
      {"a number with a space", stepped, " 300", std::nullopt, steps},
      {"anywhere on a smooth slider", smooth, "250", Value(250.0), ""},
      {"below a smooth slider", smooth, "99.5", std::nullopt, "a number from 100 to 600"},
      {"NaN on a smooth slider", smooth, "nan", std::nullopt, "a number from 100 to 600"},
      {"a choice's value", choice, "1", Value(1), ""},
      {"no such choice", choice, "2", std::nullopt, "give 0 (Open WiFi) or 1 (Open Zephlo)"},
      {"a choice's title", choice, "Open WiFi", std::nullopt, "0 (Open WiFi)"},
      {"a fraction for a choice", choice, "0.5", std::nullopt, "or 1 (Open Zephlo)"},
      {"on", onOff, "true", Value(true), ""},
      {"off", onOff, "false", Value(false), ""},
      {"a number for a switch", onOff, "1", std::nullopt, "true or false"},
      {"capitals for a switch", onOff, "TRUE", std::nullopt, "true or false"},
      {"text", field, "Home Wi-Fi", Value("Home Wi-Fi"), ""},
      {"non-ASCII text", field, "Caf\xc3\xa9", Value("Caf\xc3\xa9"), ""},
      {"an empty field", field, "", Value(""), ""},
      {"bytes that are not UTF-8", field, "Caf\xe9", std::nullopt, "UTF-8"},
      {"a button", kind(PSButtonCell), "x", std::nullopt, "stores no value"},
  };
  for (const auto& c : cases) {
    const RowValue got = rowValueFromText(c.control, c.text);
    if (c.gives) {
      ASSERT_TRUE(got.value) << c.what << ": " << got.error;
      EXPECT_EQ(*got.value, *c.gives) << c.what << ": " << platform::describe(*got.value);
    } else {
      EXPECT_FALSE(got.value) << c.what << ": " << platform::describe(*got.value);
      EXPECT_NE(got.error.find(c.errorNames), std::string::npos) << c.what << ": " << got.error;
    }
  }
}

TEST(RowInputTest, TypedValuesMeetTheSameChecks) {
  const RowControl stepped = rowControlOf(*scrollSizeRow(true));
  EXPECT_EQ(rowValueFromValue(stepped, Value(400)).value, Value(400.0))
      << "an integer stop is the slider's real";
  EXPECT_FALSE(rowValueFromValue(stepped, Value(250.0)).value);
  EXPECT_FALSE(rowValueFromValue(stepped, Value(std::nan(""))).value);
  EXPECT_FALSE(rowValueFromValue(stepped, Value(true)).value) << "a boolean is no number here";
  EXPECT_FALSE(rowValueFromValue(stepped, Value("300")).value);

  const RowControl choice = bannerActionChoice();
  EXPECT_EQ(rowValueFromValue(choice, Value(0)).value, Value(0));
  EXPECT_FALSE(rowValueFromValue(choice, Value(7)).value);

  EXPECT_EQ(rowValueFromValue(kind(PSSwitchCell), Value(false)).value, Value(false));
  EXPECT_FALSE(rowValueFromValue(kind(PSSwitchCell), Value(0)).value);
  EXPECT_FALSE(rowValueFromValue(kind(PSEditTextCell), Value(3)).value);
}

}  // namespace
}  // namespace zephlo::test
