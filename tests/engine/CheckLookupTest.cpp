#include "engine/CheckLookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane::engine {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::vector<TModuleClass> Classes = {
    {"Checklamp.TCheckLamp", "Checklamp", "TCheckLamp", true},
    {"Checklamp.TCheckLampHelper", "Checklamp", "TCheckLampHelper", false},
};

TCatalogue Catalogue() {
  return TCatalogue::Parse(
      R"({"checks": [{"class": "Checklamp.TCheckLamp", "number": 2101, "title": "Lamp"}]})",
      "test");
}

std::string Refusal(const std::string& Name) {
  try {
    FindCheck(Classes, Catalogue(), Name);
  } catch (const EHostError& E) {
    return E.what();
  }
  return "";
}

TEST(CheckLookup, SuggestsChecksOnlyNeverSupportingClasses) {
  const std::string Message = Refusal("Checklamp.TCheckLampHelpr");
  EXPECT_THAT(Message, HasSubstr("did you mean Checklamp.TCheckLamp?"));
  EXPECT_THAT(Message, Not(HasSubstr("Helper")));
  EXPECT_LT(Refusal(std::string(5000, 'x')).size(), 200u) << "a long name is shortened";
}

TEST(CheckLookup, FindsByNumberAndWarnsOfAnotherNumber) {
  EXPECT_TRUE(IsCheckNumber("2101"));
  EXPECT_FALSE(IsCheckNumber("21O1"));
  EXPECT_FALSE(IsCheckNumber("12345678901234"));
  const TCatalogue C = Catalogue();
  const TCheckChoice ByNumber = FindCheck(Classes, C, 2101);
  EXPECT_EQ(ByNumber.ClassName, "Checklamp.TCheckLamp");
  EXPECT_EQ(NumberWarning(ByNumber), "");
  const TCheckChoice Renumbered = FindCheck(Classes, C, "Checklamp.TCheckLamp", 7);
  EXPECT_THAT(NumberWarning(Renumbered),
              HasSubstr("the catalogue numbers Checklamp.TCheckLamp 2101"));
}

}  // namespace
}  // namespace solvane::engine
