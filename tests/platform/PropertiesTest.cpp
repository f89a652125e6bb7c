#include "platform/jobs/Properties.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

TEST(Properties, LoadingStateTextIgnoresTheTopBit) {
  const std::pair<int, const char*> Cases[] = {{0, "Undefined"}, {1, "Failure"}, {2, "Closed"},
                                               {3, "Loaded"},    {4, "Open"},    {5, "Pressed"},
                                               {133, "Pressed"}, {6, "None"},    {255, "None"}};
  for (const auto& [Code, Text] : Cases) {
    EXPECT_EQ(LoadingStateText(static_cast<std::uint8_t>(Code)), Text) << Code;
  }
}

TEST(Properties, LampStateTextIgnoresTheTopBit) {
  const std::pair<int, const char*> Cases[] = {{0, "Undefined"}, {1, "Failure"}, {2, "Off"},
                                               {3, "Warmup"},    {4, "On"},      {132, "On"},
                                               {5, "None"}};
  for (const auto& [Code, Text] : Cases) {
    EXPECT_EQ(LampStateText(static_cast<std::uint8_t>(Code)), Text) << Code;
  }
}

TEST(Properties, ProgressStepIsAnIntegerPercentage) {
  EXPECT_EQ(ProgressPercent(1, 6), 16);
  EXPECT_EQ(ProgressPercent(6, 6), 100);
  EXPECT_EQ(ProgressPercent(0, 6), 0);
}

TEST(Properties, DisplayFieldNames) {
  EXPECT_EQ(Property::OutputValue(1), "OutputValue1");
  EXPECT_EQ(Property::FailedValue(7), "FailedValue7");
}

}  // namespace
}  // namespace solvane::test

namespace solvane::test {
namespace {

TEST(Properties, DisplayFieldsAreKnownByNameAndNothingElseIsOne) {
  struct TCase {
    const char* Name;
    std::optional<std::pair<int, bool>> Field;
  };
  const TCase Cases[] = {
      {"OutputValue1", std::pair{1, false}}, {"FailedValue7", std::pair{7, true}},
      {"OutputValue8", std::nullopt},        {"OutputValue0", std::nullopt},
      {"OutputValue12", std::nullopt},       {"EnableNextStep", std::nullopt},
      {"outputvalue1", std::nullopt}};
  for (const auto& C : Cases) {
    const auto Field = Property::DisplayFieldOf(C.Name);
    ASSERT_EQ(Field.has_value(), C.Field.has_value()) << C.Name;
    if (Field) {
      EXPECT_EQ(Field->Field, C.Field->first) << C.Name;
      EXPECT_EQ(Field->Failed, C.Field->second) << C.Name;
    }
  }
}

TEST(Properties, OnlyABooleanTrueSwitchesOn) {
  EXPECT_TRUE(Property::IsOn(TVariant(true)));
  EXPECT_FALSE(Property::IsOn(TVariant(false)));
  EXPECT_FALSE(Property::IsOn(TVariant(std::string("True"))));
  EXPECT_FALSE(Property::IsOn(TVariant(std::int64_t{1})));
}

}  // namespace
}  // namespace solvane::test
