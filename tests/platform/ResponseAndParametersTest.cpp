#include <gtest/gtest.h>

#include "platform/instrument/Response.h"
#include "platform/jobs/Filters.h"
#include "platform/jobs/InstructionTexts.h"
#include "platform/jobs/Parameters.h"

namespace solvane::test {
namespace {

TEST(Response, ReadsFieldsByNameAndPositionAndNamesWhatIsMissing) {
  TLinkReply Reply;
  Reply.Set("Count", std::int64_t{3}).Set("Name", std::string("VT")).Set("Ok", true);
  TResponseObject R;
  R.Assign("TCtrl.GetCounter", Reply);

  EXPECT_EQ(R.Int("Count"), 3);
  EXPECT_EQ(R.IntAt(0), 3);
  EXPECT_EQ(R.Text("Name"), "VT");
  EXPECT_TRUE(R.Bool("Ok"));
  EXPECT_DOUBLE_EQ(R.Real("Count"), 3.0);
  try {
    R.Int("Missing");
    FAIL() << "a missing field must raise";
  } catch (const ECommandError& E) {
    EXPECT_STREQ(E.what(), "the response of \"TCtrl.GetCounter\" carries no field \"Missing\"");
  }
  EXPECT_THROW(R.Int("Name"), ECommandError);
  EXPECT_THROW(R.IntAt(3), ECommandError);
}

TEST(Parameters, SetValueReportsWhetherTheValueIsWithinInclusiveLimits) {
  auto P = TParameter::CreateParameter("MaxNumberOfHotPixels", 0, 180, "");
  EXPECT_TRUE(P->SetValue(0));
  EXPECT_TRUE(P->SetValue(180));
  EXPECT_FALSE(P->SetValue(181));
  EXPECT_DOUBLE_EQ(P->GetValue(), 181);
  EXPECT_FALSE(P->SetValue(-1));
}

TEST(Parameters, HandlerAppliesStoredLimitsAndValues) {
  const TParameterStore Store = {{2210, {{"MaxNumberOfHotPixels", {std::nullopt, 0.0, 150.0}}}}};
  auto P = TParameter::CreateParameter("MaxNumberOfHotPixels", 0, 180, "");
  EXPECT_TRUE(TParameterHandler(2210, &Store).LoadParameter(*P));
  EXPECT_DOUBLE_EQ(P->UpperLimit(), 150);
  EXPECT_FALSE(TParameterHandler(2211, &Store).LoadParameter(*P));
  EXPECT_FALSE(TParameterHandler(2210).LoadParameter(*P));
}

TEST(Parameters, ListDumpsEachParameterOnItsOwnLine) {
  TParameterList List;
  List.Add(TParameter::CreateResult("Value", 0, 65535, "counts")).SetValue(12);
  List.Add(TParameter::CreateBooleanResult("Filter Values ok", "Yes", "No")).SetValue(1);
  EXPECT_EQ(List.Dump(), "Value=12 [0..65535] counts\r\nFilter Values ok=Yes");
  EXPECT_EQ(List.Find("Value")->GetValue(), 12);
  EXPECT_EQ(List.Find("Other"), nullptr);
}

TEST(Filters, SearchesByWavelengthAndAppendsAtTheEnd) {
  TOrbFilters Filters;
  TOrbExFilter Dark;
  Dark.Position = 0;
  TOrbExFilter Blue;
  Blue.Position = 1;
  Blue.WaveLength = 470;
  Filters.SetExFilter(0, Dark);
  Filters.SetExFilter(1, Blue);

  EXPECT_EQ(Filters.ExFilterCount(), 2);
  EXPECT_EQ(Filters.SearchExPosition(470), 1);
  EXPECT_EQ(Filters.SearchExPosition(0), 0);
  EXPECT_EQ(Filters.SearchExPosition(520), -1);
  EXPECT_FALSE(Filters.IsExFilter(520));
  EXPECT_FALSE(Filters.IsEmFilter(470));
  EXPECT_THROW(Filters.GetExFilter(2), std::out_of_range);
  EXPECT_THROW(Filters.GetExFilter(0).GetFlatFieldParam(6), std::out_of_range);
  EXPECT_EQ(Filters.GetExFilter(1).GroupName, "excitation");
}

TEST(InstructionTexts, ParsedByCheckNumberAndIdWithClearErrors) {
  const auto Texts = TInstructionTexts::Parse(R"({"1101": {"1": "Read the voltages."}})");
  EXPECT_EQ(TInstructionTextHandler(Texts, 1101).GetInstruction(1, false), "Read the voltages.");
  EXPECT_EQ(Texts.Get(1101, 2), "[instruction 2 of check 1101 is missing]");
  EXPECT_THROW(TInstructionTexts::Parse(R"({"x": {}})"), std::runtime_error);
  EXPECT_THROW(TInstructionTexts::Parse(R"({"1": {"1": 5}})"), std::runtime_error);
  EXPECT_THROW(TInstructionTexts::Parse("{"), std::runtime_error);
}

}  // namespace
}  // namespace solvane::test
