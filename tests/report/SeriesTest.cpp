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

// Each label says its tick's value, the decimals those values need and no more.
TEST(TickLabelsTest, EachLabelSaysItsTicksValue) {
  const std::vector<std::pair<std::vector<double>, std::vector<std::string>>> Cases = {
      {{2.0, 2.25, 2.5, 2.75, 3.0}, {"2.00", "2.25", "2.50", "2.75", "3.00"}},
      {{0, 0.1, 0.2, 0.30000000000000004}, {"0.0", "0.1", "0.2", "0.3"}},
      {{20, 22, 24}, {"20", "22", "24"}},
      {{-0.5, 0, 0.5}, {"-0.5", "0.0", "0.5"}},
      {{0.00125, 0.0025}, {"0.00125", "0.00250"}},
      {{39000, 39500, 40000}, {"39000", "39500", "40000"}},
  };
  for (const auto& [Ticks, Labels] : Cases) {
    EXPECT_EQ(TickLabels(Ticks), Labels) << ::testing::PrintToString(Ticks);
  }
}

// The height an <svg class="plot"> says in its viewBox.
std::string ViewBoxOf(const std::string& Svg) {
  const auto At = Svg.find("viewBox=\"");
  return Svg.substr(At, Svg.find('"', At + 9) - At);
}

TEST(PlotSvgTest, APlotsTicksSayTheirValuesAndTheChecksPlotsAreTheSameSize) {
  std::vector<std::string> Lines;
  for (int I = 0; I < 10; ++I) {
    Lines.push_back(Notify(1000 * I, "OutputValue1", std::to_string(2.25 + 0.05 * I)));
    Lines.push_back(Notify(1000 * I, "OutputValue2", std::to_string(40.0 + I)));
    Lines.push_back(Notify(1000 * I, "OutputValue5", std::to_string(30.0 + I)));
  }
  const auto Plots = PlotsOf(CheckOf(Lines, "Checkblockthermocycler.TCheckBlockThermoCycler"),
                             {"Block [°C]", "Monitor [°C]", "", "", "Heat sink [°C]"});
  ASSERT_EQ(Plots.size(), 2u);
  ASSERT_NE(Plots[0].Series.size(), Plots[1].Series.size());
  EXPECT_EQ(ViewBoxOf(PlotSvg(Plots[0])), ViewBoxOf(PlotSvg(Plots[1])));

  TPlot Sweep;
  Sweep.Unit = "s";
  TSeries S;
  S.Unit = "s";
  S.Points = {{0, 2.0}, {10, 3.2}};  // ticks a quarter apart
  Sweep.Series = {S};
  const std::string Svg = PlotSvg(Sweep);
  EXPECT_THAT(Svg, ::testing::HasSubstr(">2.25</text>"));
  EXPECT_THAT(Svg, ::testing::HasSubstr(">2.75</text>"));
  EXPECT_THAT(Svg, ::testing::Not(::testing::HasSubstr(">2.8</text>")));
}

std::string Figure(int T, int Field, const std::string& Key, const std::string& ValueJson) {
  return R"({"event":"figure","t":)" + std::to_string(T) + R"(,"field":)" + std::to_string(Field) +
         R"(,")" + Key + R"(":)" + ValueJson + "}";
}

// A limit the check states at run time is the figure's, over one the report
// knows; the value as measured belongs to the shown value it follows, and is
// said where the rounded one would read as the other side of the limit.
TEST(KeyFiguresTest, ALimitStatedAtRunTimeAndTheValueAsMeasuredStayWithTheFigure) {
  const TCheckRun Check =
      CheckOf({Figure(100, 3, "above", "4500"), Notify(200, "OutputValue3", R"("4501")"),
               Notify(300, "FailedValue1", R"("3.0 s")"), Figure(300, 1, "measured", "3.048"),
               Notify(400, "OutputValue2", R"("1.9 s")"), Figure(400, 2, "measured", "1.94"),
               Notify(500, "OutputValue2", R"("2.0 s")")},
              "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime");
  const auto Figures = KeyFigures(Check, {"EX sweep", "EM sweep", "Lamp intensity 2"});
  ASSERT_EQ(Figures.size(), 3u);
  EXPECT_EQ(FigureText(Figures[0]), "EX sweep = 3.0 s (3.048\u00a0s as measured)");
  EXPECT_EQ(Figures[0].Measured, 3.048);
  EXPECT_EQ(Figures[1].Measured, std::nullopt);  // shown again without one
  EXPECT_EQ(FigureText(Figures[1]), "EM sweep = 2.0 s");
  ASSERT_TRUE(Figures[2].Limit);
  EXPECT_EQ(LimitText(*Figures[2].Limit, ""), "> 4500");
  EXPECT_FALSE(Figures[2].Limit->Allows(4500));
}

}  // namespace
}  // namespace solvane::report
