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

namespace {

// The number of the Count digits at From in Text, if each is one.
std::optional<int> Digits(const std::string& Text, std::size_t From, std::size_t Count) {
  int Number = 0;
  for (std::size_t I = From; I < From + Count; ++I) {
    if (I >= Text.size() || Text[I] < '0' || Text[I] > '9') {
      return std::nullopt;
    }
    Number = Number * 10 + (Text[I] - '0');
  }
  return Number;
}

// The fields of a start as the history keeps them, "2026-12-13T07:12:00Z", read
// without scanning: a history reads one for every value.
bool ReadKeptStart(const std::string& Iso, int& Y, int& M, int& D, int& H, int& Min, int& S) {
  const auto Year = Digits(Iso, 0, 4), Month = Digits(Iso, 5, 2), Day = Digits(Iso, 8, 2);
  const auto Hour = Digits(Iso, 11, 2), Minute = Digits(Iso, 14, 2), Second = Digits(Iso, 17, 2);
  if (Iso.size() != 20 || Iso[4] != '-' || Iso[7] != '-' || Iso[10] != 'T' || Iso[13] != ':' ||
      Iso[16] != ':' || Iso[19] != 'Z' || !Year || !Month || !Day || !Hour || !Minute || !Second) {
    return false;
  }
  Y = *Year, M = *Month, D = *Day, H = *Hour, Min = *Minute, S = *Second;
  return true;
}

}  // namespace

std::optional<double> DayOf(const std::string& Iso) {
  namespace chr = std::chrono;
  int Y = 0, M = 0, D = 0, H = 0, Min = 0, S = 0, Read = 0;
  const bool Kept = ReadKeptStart(Iso, Y, M, D, H, Min, S);
  if (!Kept && (std::sscanf(Iso.c_str(), "%4d-%2d-%2d%n", &Y, &M, &D, &Read) != 3 || Read != 10)) {
    return std::nullopt;
  }
  const chr::year_month_day Date{chr::year(Y), chr::month(static_cast<unsigned>(M)),
                                 chr::day(static_cast<unsigned>(D))};
  if (!Date.ok()) {
    return std::nullopt;
  }
  if (Kept || (Iso.size() > 10 && (Iso[10] == 'T' || Iso[10] == ' ') &&
               std::sscanf(Iso.c_str() + 11, "%2d:%2d:%2d", &H, &Min, &S) >= 2)) {
    // the time of day; a zone other than UTC is taken as UTC
  } else {
    H = Min = S = 0;
  }
  const double Days = static_cast<double>(chr::sys_days(Date).time_since_epoch().count());
  return Days + (H * 3600.0 + Min * 60.0 + S) / 86400.0;
}

}  // namespace solvane::history
