#include "history/SeriesValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace solvane::history {
namespace {

struct TPlotCase {
  const char* What;
  int Values;
  std::vector<int> Failed;  // the places of the failed values
};

// A long series reduced for its plot: bounded, its first and last values kept
// and every failed value where its stretch holds at most two.
TEST(SeriesValuesTest, ThePlotKeepsTheEndsAndEveryFailedValueWithinItsBound) {
  const std::vector<TPlotCase> Cases = {
      {"short: every value", 200, {0, 57, 199}},
      {"a failed value among 100,000 that are not its stretch's extremes", 100000, {31337}},
      {"failures now and then", 100000, {1, 5000, 5001, 42000, 77777, 99998}},
      {"an odd length", 3001, {1500}},
  };
  for (const auto& Case : Cases) {
    TPlotReduction Plot;
    for (int I = 0; I < Case.Values; ++I) {
      const bool Failed = std::count(Case.Failed.begin(), Case.Failed.end(), I) > 0;
      // A saw-tooth: a failed value lies mid-range, no stretch's lowest or highest.
      Plot.Add(I, Failed ? 50.5 + I % 7 * 0.01 : (I % 100) + (I % 2 ? 0.25 : 0.75), Failed);
    }
    const auto Points = Plot.Points();
    EXPECT_LE(Points.size(), 4 * TPlotReduction::MostStretches + 2) << Case.What;
    if (Case.Values <= static_cast<int>(TPlotReduction::MostStretches)) {
      EXPECT_EQ(Points.size(), static_cast<std::size_t>(Case.Values)) << Case.What;
      EXPECT_EQ(Plot.Width(), 1u) << Case.What;
    }
    ASSERT_FALSE(Points.empty());
    EXPECT_EQ(Points.front().Day, 0) << Case.What;
    EXPECT_EQ(Points.back().Day, Case.Values - 1) << Case.What;
    EXPECT_TRUE(std::is_sorted(Points.begin(), Points.end(), [](const auto& A, const auto& B) {
      return A.Day < B.Day;
    })) << Case.What;
    for (const int F : Case.Failed) {
      const auto Kept = std::find_if(Points.begin(), Points.end(),
                                     [&](const TPlotPoint& P) { return P.Day == F; });
      ASSERT_NE(Kept, Points.end()) << Case.What << ": the failed value at " << F;
      EXPECT_TRUE(Kept->Failed) << Case.What;
    }
    // The shape: the series' lowest and highest values stay.
    const auto [Low, High] =
        std::minmax_element(Points.begin(), Points.end(),
                            [](const auto& A, const auto& B) { return A.Value < B.Value; });
    EXPECT_EQ(Low->Value, 0.75) << Case.What;
    EXPECT_EQ(High->Value, 99.25) << Case.What;
  }
}

// What a series keeps of its values does not grow with them: the count, the
// last few as they were, and the plot's bounded reduction.
TEST(SeriesValuesTest, ASeriesKeepsItsCountAndItsLastValues) {
  TSeriesValues Values;
  for (int I = 0; I < 5000; ++I) {
    Values.Add({"2026-01-05T08:00:00Z", static_cast<double>(I), I == 4999, 1});
  }
  Values.Add({"no date", 1.0, false});
  EXPECT_EQ(Values.Count(), 5001u);
  EXPECT_EQ(Values.Sums().Count, 5000u) << "a value without a date has no place on the line";
  ASSERT_EQ(Values.Last().size(), LastValuesKept);
  EXPECT_EQ(Values.Last().back().Date, "no date");
  EXPECT_EQ(Values.Last().front().Value, 5000 - LastValuesKept + 1);
  EXPECT_TRUE(Values.Last()[LastValuesKept - 2].Failed);
  EXPECT_EQ(Values.Last()[LastValuesKept - 2].Decimals, 1);
  EXPECT_LE(Values.Plot().Points().size(), 4 * TPlotReduction::MostStretches + 2);
}

}  // namespace
}  // namespace solvane::history
