// The numeric series of a check and the plots they go into.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/Series.h"
#include "report/Svg.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::report {
namespace {

using nlohmann::json;
using test::StartLine;
using test::TTempFolder;

struct TNumberCase {
  json Value;
  std::optional<double> Expected;
  const char* Unit = "";
};

void PrintTo(const TNumberCase& Case, std::ostream* Out) {
  *Out << Case.Value.dump();
}

class ParseNumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(ParseNumberTest, ReadsPublishedValue) {
  const auto Number = ParseNumber(GetParam().Value);
  ASSERT_EQ(Number.has_value(), GetParam().Expected.has_value()) << GetParam().Value;
  if (Number) {
    EXPECT_DOUBLE_EQ(Number->Value, *GetParam().Expected) << GetParam().Value;
    EXPECT_EQ(Number->Unit, GetParam().Unit) << GetParam().Value;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumberTest,
    ::testing::Values(TNumberCase{31, 31.0}, TNumberCase{-2.5, -2.5}, TNumberCase{"25.1", 25.1},
                      TNumberCase{"25,1", 25.1}, TNumberCase{" -0,30 %", -0.3, "%"},
                      TNumberCase{"0.13%", 0.13, "%"}, TNumberCase{"34,037.50", 34037.5},
                      TNumberCase{"34.037,50", 34037.5}, TNumberCase{"1,234,567", 1234567.0},
                      TNumberCase{"+7", 7.0}, TNumberCase{"1e3", 1000.0},
                      TNumberCase{"--", std::nullopt}, TNumberCase{"", std::nullopt},
                      TNumberCase{"On", std::nullopt}, TNumberCase{"12 V", std::nullopt},
                      TNumberCase{"1,2.3.4", std::nullopt}, TNumberCase{"inf", std::nullopt},
                      TNumberCase{"nan", std::nullopt}, TNumberCase{true, std::nullopt},
                      TNumberCase{json(), std::nullopt}));

TCheckRun CheckOf(const std::vector<std::string>& Notifications,
                  const std::string& Class = "Checkpowersupply.TCheckPowerSupply") {
  const TTempFolder Folder;
  std::vector<std::string> Lines = {StartLine(Class)};
  Lines.insert(Lines.end(), Notifications.begin(), Notifications.end());
  const auto File = Folder.Write("r.jsonl", Lines);
  return CheckFromRecord(File, ReadRecordEvents(File));
}

std::string Notify(int T, const std::string& Name, const std::string& ValueJson) {
  return R"({"event":"notify","t":)" + std::to_string(T) + R"(,"name":")" + Name + R"(","value":)" +
         ValueJson + "}";
}

// A display field is one series across output and failed values. Only physical
// quantities are series: a field with a unit (from its label or a percent sign);
// progress steps, counters, flags and names outside the display are not.
TEST(ExtractSeriesTest, OnlyDisplayFieldsWithAUnitAndTwoNumericPoints) {
  const TCheckRun Check =
      CheckOf({Notify(1000, "OutputValue1", R"("1,5")"), Notify(1500, "OutputValue2", R"("--")"),
               Notify(2000, "FailedValue1", "2.5"), Notify(2500, "OutputValue2", R"("3.0 %")"),
               Notify(2600, "OutputValue2", R"("3.5 %")"), Notify(3000, "OutputValue3", R"("On")"),
               Notify(3500, "OutputValue3", R"("Off")"), Notify(4000, "ProgressStep", "4"),
               Notify(4500, "ProgressStep", "8"), Notify(5000, "OutputValue4", "1"),
               Notify(5500, "OutputValue4", "2"), Notify(6000, "OutputValue5", "true"),
               Notify(6500, "OutputValue5", "false")});
  const auto Series = ExtractSeries(Check, {"Supply [V]", "", "", "Readings", "Door switch"});
  ASSERT_EQ(Series.size(), 2u);
  EXPECT_EQ(Series[0].Label, "Supply");
  EXPECT_EQ(Series[0].Unit, "V");
  ASSERT_EQ(Series[0].Points.size(), 2u);
  EXPECT_DOUBLE_EQ(Series[0].Points[0].TimeS, 1.0);
  EXPECT_DOUBLE_EQ(Series[0].Points[0].Value, 1.5);
  EXPECT_FALSE(Series[0].Points[0].Failed);
  EXPECT_TRUE(Series[0].Points[1].Failed);
  EXPECT_EQ(Series[1].Unit, "%");
  EXPECT_EQ(Series[1].Points.size(), 2u);
}

// A value published a few times is held until the next, as the display showed it;
// a series published often enough is a line.
TEST(ExtractSeriesTest, RarelyPublishedValuesAreSteps) {
  std::vector<std::string> Lines;
  for (int I = 0; I < static_cast<int>(MinPointsForLine); ++I) {
    Lines.push_back(Notify(1000 * I, "OutputValue1", std::to_string(20 + I)));
  }
  Lines.push_back(Notify(0, "OutputValue2", "502"));
  Lines.push_back(Notify(30000, "OutputValue2", "0"));
  const auto Series = ExtractSeries(CheckOf(Lines), {"Cover [°C]", "Operating time [h]"});
  ASSERT_EQ(Series.size(), 2u);
  EXPECT_FALSE(Series[0].Steps);
  EXPECT_TRUE(Series[1].Steps);
}

// The block check's temperatures: block and monitors apart from the heat sinks,
// each plot with the allowed range of its sensors; the readings counter is no plot.
TEST(PlotsOfTest, BlockTemperaturesInTwoPlotsWithTheirLimit) {
  const auto Folder = test::FixtureVisit();
  const auto File = Folder / "02-TCheckBlockThermoCycler.jsonl";
  const TCheckRun Check = CheckFromRecord(File, ReadRecordEvents(File));
  const auto Labels = ReadFieldLabels(test::Catalogue()).at(Check.ClassName);
  const auto Plots = PlotsOf(Check, Labels);
  ASSERT_EQ(Plots.size(), 2u);
  EXPECT_EQ(Plots[0].Title, "Block and monitor temperatures");
  EXPECT_EQ(Plots[0].Unit, "°C");
  std::vector<std::string> Names;
  for (const auto& Plot : Plots) {
    for (const auto& S : Plot.Series) {
      Names.push_back(S.Label);
    }
    ASSERT_TRUE(Plot.Limit.has_value()) << Plot.Title;
    EXPECT_EQ(LimitText(*Plot.Limit, Plot.Unit), "10 \u2013 100\u00a0°C");
  }
  EXPECT_THAT(Names, ::testing::ElementsAre("Block", "Monitor sensor 1", "Monitor sensor 2",
                                            "Heat sink 1", "Heat sink 2", "Rack heat sink"));
}

// The lamp stability check does not publish its fit: the line is computed here
// and labelled so.
TEST(PlotsOfTest, LampStabilityGetsAComputedLeastSquaresLine) {
  const TCheckRun Check =
      CheckOf({Notify(1000, "OutputValue1", R"("100.00")"), Notify(2000, "OutputValue1", "102"),
               Notify(3000, "OutputValue1", R"("104,00")")},
              "Checklampstability.TCheckLampStability");
  const auto Plots = PlotsOf(Check, {"Average [counts]"});
  ASSERT_EQ(Plots.size(), 1u);
  ASSERT_EQ(Plots[0].Series.size(), 2u);
  const TSeries& Line = Plots[0].Series[1];
  EXPECT_TRUE(Line.Computed);
  EXPECT_EQ(Line.Label, "least-squares line (computed by the report)");
  ASSERT_EQ(Line.Points.size(), 2u);
  EXPECT_DOUBLE_EQ(Line.Points[0].Value, 100.0);
  EXPECT_DOUBLE_EQ(Line.Points[1].TimeS, 3.0);
  EXPECT_DOUBLE_EQ(Line.Points[1].Value, 104.0);
}

// Limits where the check states them, in words; none where it does not.
TEST(LimitOfTest, KnownLimitsAndTheirText) {
  const struct {
    const char* ClassName;
    int Field;
    const char* Unit;
    const char* Text;  // empty: no limit
  } Cases[] = {
      {"Readbiasvalue.TReadBiasValue", 1, "", "50 \u2013 1000"},
      {"Checklampstability.TCheckLampStability", 2, "", "< 1 %"},
      {"Checklampstability.TCheckLampStability", 3, "", "> -1 % and < 1 %"},
      {"Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime", 2, "", "\u2264 3\u00a0s"},
      {"Checkhotpixels.TCheckHotPixels", 1, "", "0 \u2013 180"},
      {"Adjustbarcodescanner.TAdjustBarcodeScanner", 1, "%", ""},
      {"Checkpowersupply.TCheckPowerSupply", 1, "V", ""},
  };
  for (const auto& C : Cases) {
    const auto Limit = LimitOf(C.ClassName, C.Field);
    EXPECT_EQ(Limit ? LimitText(*Limit, C.Unit) : "", C.Text)
        << C.ClassName << " field " << C.Field;
  }
  const auto Drift = LimitOf("Checklampstability.TCheckLampStability", 3);
  ASSERT_TRUE(Drift);
  EXPECT_TRUE(Drift->Allows(0.99));
  EXPECT_FALSE(Drift->Allows(1.0));
  EXPECT_FALSE(Drift->Allows(-1.0));
}

TEST(NiceTicksTest, RoundStepsCoveringTheRange) {
  EXPECT_THAT(NiceTicks(0.3, 137.2, 8), ::testing::ElementsAre(20, 40, 60, 80, 100, 120));
  EXPECT_THAT(NiceTicks(-0.3, 0.37, 5), ::testing::ElementsAre(-0.2, 0, 0.2));
  // A flat series still gets an axis.
  EXPECT_THAT(NiceTicks(25, 25, 5), ::testing::ElementsAre(24, 24.5, 25, 25.5, 26));
}

// Values from a damaged record: a range wider than a double holds, or one too
// narrow for the size of its values to count steps in, gets its ends for ticks
// instead of none (a plot without axes) or steps that never advance.
TEST(NiceTicksTest, ARangeNoStepsCanCountHasItsEnds) {
  EXPECT_THAT(NiceTicks(-1e308, 1e308, 8), ::testing::ElementsAre(-1e308, 1e308));
  EXPECT_THAT(NiceTicks(1e17, 1e17 + 64, 8), ::testing::ElementsAre(1e17, 1e17 + 64));
}

}  // namespace
}  // namespace solvane::report
