#include "history/Trend.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace solvane::history {

namespace {

namespace chr = std::chrono;

// A change over the span within this many of its standard errors is noise.
constexpr double NoiseFactor = 2.0;
// A change over the span below this share of the limit's scale is steady.
constexpr double SteadyShareOfLimit = 0.05;
constexpr double DaysPerYear = 365.25;
// A double's value is told in this many significant digits.
constexpr int MostDigits = 17;

struct TFit {
  TTrendLine Line;
  double Sxx = 0;    // the days' spread about their mean
  double Noise = 0;  // the values' standard deviation about the line; 0 below three values
};

std::optional<TFit> Fit(const TTrendSums& Sums) {
  if (Sums.Count < 2 || Sums.Sxx <= 0) {
    return std::nullopt;
  }
  TFit F;
  F.Line.MeanDay = Sums.MeanDay;
  F.Line.MeanValue = Sums.MeanValue;
  F.Sxx = Sums.Sxx;
  F.Line.Slope = Sums.Sxy / Sums.Sxx;
  const double Residual = std::max(Sums.Syy - F.Line.Slope * Sums.Sxy, 0.0);
  F.Line.RSquared = Sums.Syy > 0 ? 1 - Residual / Sums.Syy : 0;
  F.Noise = Sums.Count > 2 ? std::sqrt(Residual / (static_cast<double>(Sums.Count) - 2)) : 0;
  return F;
}

// The size against which a change counts as small: the limit's width, or the
// distance of the values to their one limit; none without a limit.
std::optional<double> LimitScale(const TFigureSeries& S, double Mean) {
  if (S.Low && S.High) {
    return *S.High - *S.Low;
  }
  if (S.Low || S.High) {
    return std::abs(Mean - (S.Low ? *S.Low : *S.High));
  }
  return std::nullopt;
}

TDirection DirectionOf(const TFigureSeries& S, const TFit& F, const TTrend& T) {
  const double Span = T.LastDay - T.FirstDay;
  const double Change = std::abs(F.Line.Slope) * Span;
  const double ChangeError = F.Noise / std::sqrt(F.Sxx) * Span;
  const auto Scale = LimitScale(S, F.Line.MeanValue);
  const bool Steady = Change == 0 || (T.Points > 2 && Change <= NoiseFactor * ChangeError) ||
                      (Scale && Change < SteadyShareOfLimit * *Scale);
  return Steady ? TDirection::Steady : F.Line.Slope > 0 ? TDirection::Rising : TDirection::Falling;
}

TCertainty CertaintyOf(double RSquared, std::size_t Points) {
  if (RSquared >= 0.95 && Points >= 8) {
    return TCertainty::Sure;
  }
  return RSquared >= 0.75 && Points >= 4 ? TCertainty::Likely : TCertainty::Uncertain;
}

// The limit the line moves toward, where it is still short of it at the last visit.
std::optional<TCrossing> CrossingOf(const TFigureSeries& S, const TTrend& T) {
  const bool Falling = T.Direction == TDirection::Falling;
  const auto& Limit = Falling ? S.Low : S.High;
  if (T.Points < ForecastMinPoints || T.Direction < TDirection::Rising || !Limit) {
    return std::nullopt;
  }
  const double Now = T.Line->At(T.LastDay);
  if (Falling ? Now <= *Limit : Now >= *Limit) {
    return std::nullopt;
  }
  const double Day = T.Line->MeanDay + (*Limit - T.Line->MeanValue) / T.Line->Slope;
  if (Day - T.LastDay > ForecastMaxDays) {
    return std::nullopt;
  }
  return TCrossing{Falling, *Limit, Day, DateOfDay(Day)};
}

std::string WithUnit(const std::string& Number, const std::string& Unit) {
  return Unit.empty() ? Number : Number + " " + Unit;
}

// "the lamp intensity", "the Z barrier": a capital is kept where the next letter is one too.
std::string TheName(const std::string& Name) {
  std::string Lower = Name;
  if (Lower.size() > 1 && std::isupper(static_cast<unsigned char>(Lower[0])) &&
      !std::isupper(static_cast<unsigned char>(Lower[1])) && Lower[1] != ' ') {
    Lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(Lower[0])));
  }
  return "the " + Lower;
}

std::string LimitWords(const TFigureSeries& S, bool Lower) {
  return std::string(Lower ? "lower" : "upper") + " limit of " +
         WithUnit(ShortNumber(Lower ? *S.Low : *S.High), S.Unit);
}

std::string FitWords(const TTrend& T) {
  return "fit R\u00b2 " + ShortNumber(T.Line->RSquared, 2) + " over " + std::to_string(T.Points) +
         " visits";
}

// Why a figure that moves has no forecast.
std::string NoForecastWords(const TFigureSeries& S, const TTrend& T) {
  const bool Lower = T.Direction == TDirection::Falling;
  if (!(Lower ? S.Low : S.High)) {
    return std::string("no ") + (Lower ? "lower" : "upper") + " limit is known";
  }
  if (T.Points < ForecastMinPoints) {
    return "too few visits for a forecast";
  }
  const double Limit = Lower ? *S.Low : *S.High;
  if (Lower ? T.Line->At(T.LastDay) <= Limit : T.Line->At(T.LastDay) >= Limit) {
    return "the trend line is past its " + LimitWords(S, Lower) + " already";
  }
  return "it does not reach its " + LimitWords(S, Lower) + " within ten years";
}

}  // namespace

std::string DateOfDay(double Day) {
  const chr::sys_days Days{chr::days(static_cast<long>(std::floor(Day)))};
  const chr::year_month_day Date(Days);
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02u", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()));
  return Text;
}

const char* DirectionWord(TDirection Direction) {
  switch (Direction) {
    case TDirection::Steady:
      return "steady";
    case TDirection::Rising:
      return "rising";
    case TDirection::Falling:
      return "falling";
    default:
      return "-";
  }
}

const char* CertaintyWord(TCertainty Certainty) {
  switch (Certainty) {
    case TCertainty::Sure:
      return "sure";
    case TCertainty::Likely:
      return "likely";
    default:
      return "uncertain";
  }
}

TTrend TrendOf(const TFigureSeries& Series) {
  const TTrendSums& Sums = Series.Values.Sums();
  TTrend T;
  T.Points = Sums.Count;
  T.FirstDay = Sums.FirstDay;
  T.LastDay = Sums.LastDay;
  if (T.Points < TrendMinPoints || T.LastDay - T.FirstDay < TrendMinDays) {
    return T;
  }
  const auto F = Fit(Sums);
  if (!F) {
    return T;
  }
  T.Line = F->Line;
  T.Direction = DirectionOf(Series, *F, T);
  T.Certainty = CertaintyOf(F->Line.RSquared, T.Points);
  T.Crossing = CrossingOf(Series, T);
  return T;
}

std::string TrendSentence(const TFigureSeries& S, const TTrend& T) {
  if (!T.Line && T.Points >= TrendMinPoints) {
    return "The " + std::to_string(T.Points) + " visits with a value lie within a week: too " +
           "close together for a trend.";
  }
  if (!T.Line) {
    return "Too few visits with a value for a trend (" + std::to_string(T.Points) + ").";
  }
  if (T.Direction == TDirection::Steady) {
    return "Steady over " + std::to_string(T.Points) + " visits.";
  }
  if (T.Crossing) {
    return "At the current rate " + TheName(S.Name) + " reaches its " +
           LimitWords(S, T.Crossing->Lower) + " around " + T.Crossing->Date.substr(0, 7) + "; " +
           FitWords(T) + ": " + CertaintyWord(T.Certainty) + ".";
  }
  const std::string Rate = WithUnit(ShortNumber(std::abs(T.Line->Slope) * DaysPerYear, 3), S.Unit);
  return std::string(T.Direction == TDirection::Rising ? "Rising" : "Falling") + " by " + Rate +
         " a year; " + FitWords(T) + ": " + CertaintyWord(T.Certainty) + "; " +
         NoForecastWords(S, T) + ".";
}

std::string ShortNumber(double Value, int Digits) {
  char Text[64];
  // Whole numbers wider than Digits are written out, not in exponent form.
  const bool Whole = std::abs(Value) >= std::pow(10.0, Digits) && std::abs(Value) < 1e15;
  if (Whole) {
    std::snprintf(Text, sizeof Text, "%.0f", Value);
  } else {
    std::snprintf(Text, sizeof Text, "%.*g", Digits, Value);
  }
  return std::string(Text) == "-0" ? "0" : Text;
}

std::string ValueBeside(double Value, std::optional<int> Decimals, const TFigureSeries& Limits,
                        int Digits) {
  const auto& Low = Limits.Low;
  const auto& High = Limits.High;
  const auto Side = [&](double V) {
    return std::pair{Low && (Limits.LowInclusive ? V < *Low : V <= *Low),
                     High && (Limits.HighInclusive ? V > *High : V >= *High)};
  };
  const auto Text = [&](int More) {
    if (!Decimals) {
      return ShortNumber(Value, Digits + More);
    }
    char Fixed[400];
    std::snprintf(Fixed, sizeof Fixed, "%.*f", std::clamp(*Decimals + More, 0, MostDigits), Value);
    return std::string(Fixed);
  };
  std::string Shown = Text(0);
  for (int More = 1; More <= MostDigits && Side(std::strtod(Shown.c_str(), nullptr)) != Side(Value);
       ++More) {
    Shown = Text(More);
  }
  return Shown;
}

}  // namespace solvane::history
