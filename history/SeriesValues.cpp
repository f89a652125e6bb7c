#include "history/SeriesValues.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace solvane::history {

void TTrendSums::Add(double Day, double Value) {
  FirstDay = Count == 0 ? Day : std::min(FirstDay, Day);
  LastDay = Count == 0 ? Day : std::max(LastDay, Day);
  ++Count;
  const double N = static_cast<double>(Count);
  const double DayOff = Day - MeanDay;
  const double ValueOff = Value - MeanValue;
  MeanDay += DayOff / N;
  MeanValue += ValueOff / N;
  Sxx += DayOff * (Day - MeanDay);
  Sxy += DayOff * (Value - MeanValue);
  Syy += ValueOff * (Value - MeanValue);
}

void TPlotReduction::Merge(TStretch& Into, const TStretch& From) {
  Into.Count += From.Count;
  Into.Low = From.Low.Point.Value < Into.Low.Point.Value ? From.Low : Into.Low;
  Into.High = From.High.Point.Value > Into.High.Point.Value ? From.High : Into.High;
  if (From.FailedLow &&
      (!Into.FailedLow || From.FailedLow->Point.Value < Into.FailedLow->Point.Value)) {
    Into.FailedLow = From.FailedLow;
  }
  if (From.FailedHigh &&
      (!Into.FailedHigh || From.FailedHigh->Point.Value > Into.FailedHigh->Point.Value)) {
    Into.FailedHigh = From.FailedHigh;
  }
}

// Twice as long stretches, half as many.
void TPlotReduction::Halve() {
  std::vector<TStretch> Longer;
  Longer.reserve(Stretches.size() / 2 + 1);
  for (std::size_t I = 0; I < Stretches.size(); I += 2) {
    Longer.push_back(Stretches[I]);
    if (I + 1 < Stretches.size()) {
      Merge(Longer.back(), Stretches[I + 1]);
    }
  }
  Stretches = std::move(Longer);
  StretchWidth *= 2;
}

void TPlotReduction::Add(double Day, double Value, bool Failed) {
  const TKept Kept{Count++, {Day, Value, Failed}};
  if (!First) {
    First = Kept;
  }
  Last = Kept;
  TStretch One{1, Kept, Kept, std::nullopt, std::nullopt};
  if (Failed) {
    One.FailedLow = One.FailedHigh = Kept;
  }
  if (!Stretches.empty() && Stretches.back().Count < StretchWidth) {
    Merge(Stretches.back(), One);
  } else {
    Stretches.push_back(One);
  }
  if (Stretches.size() > MostStretches) {
    Halve();
  }
}

std::vector<TPlotPoint> TPlotReduction::Points() const {
  std::vector<TKept> Kept;
  if (First) {
    Kept.push_back(*First);
  }
  for (const TStretch& S : Stretches) {
    Kept.insert(Kept.end(), {S.Low, S.High});
    for (const auto& Failed : {S.FailedLow, S.FailedHigh}) {
      if (Failed) {
        Kept.push_back(*Failed);
      }
    }
  }
  if (Last) {
    Kept.push_back(*Last);
  }
  std::sort(Kept.begin(), Kept.end(), [](const TKept& A, const TKept& B) { return A.At < B.At; });
  Kept.erase(std::unique(Kept.begin(), Kept.end(),
                         [](const TKept& A, const TKept& B) { return A.At == B.At; }),
             Kept.end());
  std::vector<TPlotPoint> Points;
  Points.reserve(Kept.size());
  for (const TKept& K : Kept) {
    Points.push_back(K.Point);
  }
  return Points;
}

void TSeriesValues::Add(const TTrendPoint& Point) {
  ++Values;
  if (const auto Day = DayOf(Point.Date); Day && std::isfinite(Point.Value)) {
    DatedSums.Add(*Day, Point.Value);
    Reduction.Add(*Day, Point.Value, Point.Failed);
  }
  LastValues.push_back(Point);
  if (LastValues.size() > LastValuesKept) {
    LastValues.pop_front();
  }
}

std::optional<double> DayOf(const std::string& Iso) {
  namespace chr = std::chrono;
  int Y = 0, M = 0, D = 0, H = 0, Min = 0, S = 0, Read = 0;
  const int Fields = std::sscanf(Iso.c_str(), "%4d-%2d-%2d%n", &Y, &M, &D, &Read);
  if (Fields != 3 || Read != 10) {
    return std::nullopt;
  }
  const chr::year_month_day Date{chr::year(Y), chr::month(static_cast<unsigned>(M)),
                                 chr::day(static_cast<unsigned>(D))};
  if (!Date.ok()) {
    return std::nullopt;
  }
  if (Iso.size() > 10 && (Iso[10] == 'T' || Iso[10] == ' ') &&
      std::sscanf(Iso.c_str() + 11, "%2d:%2d:%2d", &H, &Min, &S) >= 2) {
    // the time of day; a zone other than UTC is taken as UTC
  } else {
    H = Min = S = 0;
  }
  const double Days = static_cast<double>(chr::sys_days(Date).time_since_epoch().count());
  return Days + (H * 3600.0 + Min * 60.0 + S) / 86400.0;
}

}  // namespace solvane::history
