#include "history/Trend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "tests/history/AgeingInstrument.h"

namespace solvane::history {
namespace {

using test::FirstVisitDay;

TEST(TrendTest, DatesAreDaysSince1970) {
  const std::vector<std::pair<std::string, std::optional<double>>> Cases = {
      {"1970-01-01T00:00:00Z", 0.0},
      {"2026-12-13T12:00:00Z", 20800.5},
      {"2026-12-13", 20800.0},
      {"2026-12-13 18:00:00+00", 20800.75},
      {"2024-02-29T06:00:00Z", 19782.25},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"13.12.2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [Text, Day] : Cases) {
    EXPECT_EQ(DayOf(Text), Day) << Text;
  }
  EXPECT_EQ(DateOfDay(20800.5), "2026-12-13");
  EXPECT_EQ(DateOfDay(0), "1970-01-01");
}

TEST(TrendTest, NumbersAreShortWithoutAnExponentForWholeOnes) {
  const std::vector<std::tuple<double, int, std::string>> Cases = {
      {1234.5, 6, "1234.5"}, {0.012, 6, "0.012"},    {50, 6, "50"},       {14610.4, 3, "14610"},
      {-0.0, 6, "0"},        {2.5e-7, 3, "2.5e-07"}, {595.64, 4, "595.6"}};
  for (const auto& [Value, Digits, Text] : Cases) {
    EXPECT_EQ(ShortNumber(Value, Digits), Text) << Value;
  }
}

// A value keeps the decimals it was shown with, and gets the digits that tell
// its side of its limit.
TEST(TrendTest, AValueKeepsItsDecimalsAndReadsOnItsOwnSideOfItsLimit) {
  const std::optional<double> None;
  const std::optional<int> Unknown;
  struct TCase {
    double Value;
    std::optional<int> Decimals;
    std::optional<double> Low, High;
    bool LowInclusive;
    std::string Text;
  };
  const std::vector<TCase> Cases = {
      {24.0, 1, None, None, true, "24.0"},          {24.0, Unknown, None, None, true, "24"},
      {3.048, 1, None, 3.0, true, "3.05"},          {3.048, Unknown, None, 3.0, true, "3.05"},
      {3.0004, Unknown, None, 3.0, true, "3.0004"}, {3.0, 1, None, 3.0, true, "3.0"},
      {2.96, Unknown, None, 3.0, true, "2.96"},     {4499.6, 0, 4500.0, None, true, "4499.6"},
      {4500.4, 0, 4500.0, None, true, "4500"},      {4500.4, 0, 4500.0, None, false, "4500.4"},
      {1.234, Unknown, None, None, true, "1.23"}};
  for (const auto& C : Cases) {
    TFigureSeries Limits;
    Limits.Low = C.Low;
    Limits.High = C.High;
    Limits.LowInclusive = C.LowInclusive;
    EXPECT_EQ(ValueBeside(C.Value, C.Decimals, Limits, 3), C.Text) << C.Value;
  }
}

// A series of Values, one every Step days from the first visit.
TFigureSeries Series(const std::vector<double>& Values, std::optional<double> Low,
                     std::optional<double> High, double Step = 30) {
  TFigureSeries S{"Checklamp.TCheckLamp", "2.1.1 Check Lamp", "Lamp intensity", "", Low, High, {}};
  for (std::size_t I = 0; I < Values.size(); ++I) {
    S.Values.Add({DateOfDay(FirstVisitDay + Step * static_cast<double>(I)) + "T08:00:00Z",
                  Values[I], false});
  }
  return S;
}

// Values from First by Step per visit, Count of them, with the test's wobble times Noise.
std::vector<double> Line(double First, double Step, int Count, double Noise = 0) {
  std::vector<double> Values;
  for (int I = 0; I < Count; ++I) {
    Values.push_back(First + Step * I + Noise * test::Wobble(I));
  }
  return Values;
}

struct TCase {
  const char* What;
  TFigureSeries Series;
  TDirection Direction;
  std::string Crossing;  // the month, "" for none
  TCertainty Certainty = TCertainty::Uncertain;
};

std::vector<TCase> TrendCases() {
  using D = TDirection;
  using C = TCertainty;
  return {
      {"no value", Series({}, 500, {}), D::Unknown, ""},
      {"one value", Series({700}, 500, {}), D::Unknown, ""},
      {"two values on one day", Series({700, 650}, 500, {}, 0), D::Unknown, ""},
      {"two values: no trend yet", Series({700, 650}, 500, {}), D::Unknown, ""},
      {"three visits within a week", Series({700, 650, 600}, 500, {}, 2), D::Unknown, ""},
      {"the same value", Series(Line(700, 0, 6), 500, {}), D::Steady, ""},
      {"noise without a trend", Series({10, 12, 9, 11, 10, 12, 9, 11}, {}, {}), D::Steady, ""},
      {"a year falling toward the lower limit", Series(Line(1000, -40, 12), 500, {}), D::Falling,
       "2027-01", C::Sure},
      {"the same with noise", Series(Line(1000, -40, 12, 90), 500, {}), D::Falling, "2027-01",
       C::Likely},
      {"three visits are enough for an uncertain forecast", Series(Line(1000, -40, 3), 500, {}),
       D::Falling, "2027-01", C::Uncertain},
      {"rising toward the upper limit", Series(Line(1.8, 0.05, 12), {}, 3), D::Rising, "2027-12",
       C::Sure},
      {"a clean but tiny change against the limits' width",
       Series(Line(5.0, 0.0005, 12), 4.75, 5.25), D::Steady, ""},
      {"moving away from its only limit", Series(Line(600, 10, 12), 500, {}), D::Rising, ""},
      {"more than ten years out", Series(Line(1000, -4, 12), 300, {}), D::Falling, ""},
      {"a change small against the distance to its one limit",
       Series(Line(1000, -0.2, 12), 500, {}), D::Steady, ""},
      {"past the limit already", Series(Line(600, -20, 12), 500, {}), D::Falling, ""},
  };
}

TEST(TrendTest, DirectionCrossingAndCertainty) {
  for (const auto& Case : TrendCases()) {
    const TTrend T = TrendOf(Case.Series);
    EXPECT_EQ(T.Direction, Case.Direction) << Case.What;
    EXPECT_EQ(T.Crossing ? T.Crossing->Date.substr(0, 7) : "", Case.Crossing) << Case.What;
    if (T.Crossing) {
      EXPECT_EQ(T.Certainty, Case.Certainty) << Case.What << ", R² " << T.Line->RSquared;
    }
    EXPECT_EQ(T.Points, Case.Series.Values.Count()) << Case.What;
  }
}

// The line as two passes over every value give it: the means first, then the
// spreads about them.
std::optional<TTrendLine> TwoPassLine(const std::vector<std::pair<double, double>>& Values) {
  const double N = static_cast<double>(Values.size());
  TTrendLine L;
  for (const auto& [Day, Value] : Values) {
    L.MeanDay += Day / N;
    L.MeanValue += Value / N;
  }
  double Sxx = 0, Sxy = 0, Syy = 0;
  for (const auto& [Day, Value] : Values) {
    Sxx += (Day - L.MeanDay) * (Day - L.MeanDay);
    Sxy += (Day - L.MeanDay) * (Value - L.MeanValue);
    Syy += (Value - L.MeanValue) * (Value - L.MeanValue);
  }
  if (Values.size() < 2 || Sxx <= 0) {
    return std::nullopt;
  }
  L.Slope = Sxy / Sxx;
  L.RSquared = Syy > 0 ? 1 - std::max(Syy - L.Slope * Sxy, 0.0) / Syy : 0;
  return L;
}

void ExpectSameLine(const TTrendLine& Streamed, const TTrendLine& TwoPass,
                    const std::string& What) {
  const auto Near = [](double A, double B) { return std::abs(A - B) <= 1e-9 * (1 + std::abs(B)); };
  EXPECT_TRUE(Near(Streamed.MeanDay, TwoPass.MeanDay)) << What;
  EXPECT_TRUE(Near(Streamed.MeanValue, TwoPass.MeanValue)) << What;
  EXPECT_TRUE(Near(Streamed.Slope, TwoPass.Slope)) << What << ": " << Streamed.Slope;
  EXPECT_TRUE(Near(Streamed.RSquared, TwoPass.RSquared)) << What;
}

// The values taken one at a time give the line two passes over all of them give.
TEST(TrendTest, TheStreamedFitIsTheTwoPassFit) {
  for (const auto& Case : TrendCases()) {
    std::vector<std::pair<double, double>> Values;
    for (const auto& P : Case.Series.Values.Last()) {
      Values.emplace_back(*DayOf(P.Date), P.Value);
    }
    ASSERT_EQ(Values.size(), Case.Series.Values.Count()) << Case.What;
    const TTrend T = TrendOf(Case.Series);
    if (T.Line) {
      ExpectSameLine(*T.Line, TwoPassLine(Values).value(), Case.What);
    }
  }
  // A long life: 100,000 values an hour apart, a slow fall with noise, far from day 0.
  TFigureSeries Long{"Checklamp.TCheckLamp", "2.1.1 Check Lamp", "Lamp intensity", "", 500, {}, {}};
  std::vector<std::pair<double, double>> Values;
  for (int I = 0; I < 100000; ++I) {
    const int Hour = I % 24;
    const double Day = FirstVisitDay + I / 24, Value = 1000 - 0.01 * I + 5 * test::Wobble(I);
    Long.Values.Add({DateOfDay(Day) + (Hour < 10 ? "T0" : "T") + std::to_string(Hour) + ":00:00Z",
                     Value, false});
    Values.emplace_back(Day + Hour / 24.0, Value);
  }
  ExpectSameLine(*TrendOf(Long).Line, TwoPassLine(Values).value(), "a long life");
}

TEST(TrendTest, TheLineIsTheLeastSquaresFitPerDay) {
  const TTrend T = TrendOf(Series(Line(1000, -40, 12), 500, {}));
  ASSERT_TRUE(T.Line);
  EXPECT_NEAR(T.Line->Slope, -40.0 / 30, 1e-9);
  EXPECT_NEAR(T.Line->At(FirstVisitDay + 8.0 / 24), 1000, 1e-6);  // the points are at 08:00
  EXPECT_NEAR(T.Line->RSquared, 1.0, 1e-12);
  EXPECT_NEAR(T.Crossing->Day - FirstVisitDay, 375, 0.5);
  EXPECT_TRUE(T.Crossing->Lower);
  EXPECT_EQ(T.Crossing->Limit, 500);
}

TEST(TrendTest, TheSentenceSaysWhereTheFigureGoesAndHowSureItIs) {
  const auto Noisy = Series(Line(1000, -40, 12, 90), 500, {});
  const std::vector<std::pair<TFigureSeries, std::string>> Cases = {
      {Noisy,
       "At the current rate the lamp intensity reaches its lower limit of 500 around "
       "2027-01; fit R\u00b2 0.89 over 12 visits: likely."},
      {Series({700}, 500, {}), "Too few visits with a value for a trend (1)."},
      {Series({700, 650, 600}, 500, {}, 2),
       "The 3 visits with a value lie within a week: too close together for a trend."},
      {Series(Line(700, 0, 6), 500, {}), "Steady over 6 visits."},
      {Series(Line(600, 10, 12), 500, {}),
       "Rising by 122 a year; fit R\u00b2 1 over 12 visits: sure; no upper limit is known."},
      {Series(Line(600, -20, 12), 500, {}),
       "Falling by 244 a year; fit R\u00b2 1 over 12 visits: sure; the trend line is past its "
       "lower limit of 500 already."},
  };
  for (const auto& [S, Sentence] : Cases) {
    EXPECT_EQ(TrendSentence(S, TrendOf(S)), Sentence);
  }
}

}  // namespace
}  // namespace solvane::history
