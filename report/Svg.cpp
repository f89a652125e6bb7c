#include "report/Svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "report/Escape.h"

namespace solvane::report {

namespace {

// The geometry holds text of up to FontSize units (the printed page's, at least
// 7 pt on a plot half the page wide) without one text running into another.
constexpr double ViewWidth = 720;
constexpr double FontSize = 20;
constexpr double CharWidth = 0.62 * FontSize;  // a digit's width, about
constexpr double LeastLeft = 72;
constexpr double UnitSpace = 30;  // the y axis's unit, turned upright, left of its tick labels
constexpr double TickGap = 8;     // between a tick label and its axis
constexpr double Right = 20;
constexpr double Top = 34;
constexpr double PlotHeight = 220;
constexpr double XTickY = 22;     // the x tick labels' baseline below the axis
constexpr double XTitleY = 50;    // the x axis title's baseline below the axis
constexpr double AxisSpace = 60;  // tick labels and the x axis title
constexpr double LegendRow = 24;
constexpr double TextMiddle = 0.35 * FontSize;  // from a text's baseline to its middle

const char* const Colours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad",
                               "#d68910", "#17808c", "#5d6d7e", "#a0522d"};
// Series that lie on top of each other stay apart by their dashes as well as
// their colours (and in a print without colour).
const char* const Dashes[] = {"", "9 4", "2 3", "12 3 3 3"};
// Noise on a large value is not a trend: the y axis spans at least this share of
// the largest value, unless the values cross zero.
constexpr double MinRelativeSpan = 0.02;

struct TRange {
  double Low = 0;
  double High = 1;
};

// A range that is never empty: a single value gets a margin around it.
TRange Widened(double Low, double High) {
  if (High > Low) {
    return {Low, High};
  }
  const double Margin = Low == 0 ? 1 : std::abs(Low) * 0.05;
  return {Low - Margin, High + Margin};
}

// Tick labels show at most this many decimals.
constexpr int MostTickDecimals = 9;

std::string Number(double Value, int Decimals) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return std::string(Text) == "-0" ? "0" : Text;
}

// The fewest decimals that give every tick's value back (tick values come from
// sums of steps, so a last digit off by a double's rounding does not count).
int DecimalsOf(const std::vector<double>& Ticks) {
  int Decimals = 0;
  for (const double T : Ticks) {
    for (; Decimals < MostTickDecimals && std::isfinite(T); ++Decimals) {
      const double Scaled = T * std::pow(10.0, Decimals);
      if (std::abs(Scaled - std::round(Scaled)) <= 1e-6 * std::max(1.0, std::abs(Scaled))) {
        break;
      }
    }
  }
  return Decimals;
}

// The plot's area: its left edge leaves room for the widest y tick label and the unit.
class TFrame {
 public:
  TFrame(TRange X, TRange Y, const std::vector<std::string>& YLabels) : FX(X), FY(Y) {
    std::size_t Widest = 0;
    for (const auto& L : YLabels) {
      Widest = std::max(Widest, L.size());
    }
    FLeft = std::max(LeastLeft, UnitSpace + CharWidth * static_cast<double>(Widest) + TickGap);
  }
  double X(double Value) const { return FLeft + (Value - FX.Low) / (FX.High - FX.Low) * Inner(); }
  double Y(double Value) const {
    return Top + PlotHeight - (Value - FY.Low) / (FY.High - FY.Low) * PlotHeight;
  }
  double Left() const { return FLeft; }
  double Inner() const { return ViewWidth - FLeft - Right; }

 private:
  TRange FX, FY;
  double FLeft = LeastLeft;
};

// Round numbers as the x axis's ticks, where the plot gives none of its own.
std::vector<TAxisTick> XTicksOf(const TPlot& Plot, double Low, double High) {
  if (!Plot.XTicks.empty()) {
    return Plot.XTicks;
  }
  const auto Values = NiceTicks(Low, High, 8);
  const auto Labels = TickLabels(Values);
  std::vector<TAxisTick> Ticks;
  for (std::size_t I = 0; I < Values.size(); ++I) {
    Ticks.push_back({Values[I], Labels[I]});
  }
  return Ticks;
}

void Axes(std::ostringstream& Out, const TFrame& Frame, const std::vector<TAxisTick>& XTicks,
          const std::vector<double>& YTicks, const TPlot& Plot) {
  const double Bottom = Top + PlotHeight;
  Out << "<rect class=\"frame\" x=\"" << Frame.Left() << "\" y=\"" << Top << "\" width=\""
      << Frame.Inner() << "\" height=\"" << PlotHeight << "\"/>\n";
  for (const auto& T : XTicks) {
    const std::string X = Number(Frame.X(T.At), 1);
    Out << "<line class=\"grid\" x1=\"" << X << "\" y1=\"" << Top << "\" x2=\"" << X << "\" y2=\""
        << Bottom + 4 << "\"/><text class=\"tick\" x=\"" << X << "\" y=\"" << Bottom + XTickY
        << "\" text-anchor=\"middle\">" << EscapeHtml(T.Text) << "</text>\n";
  }
  const auto YLabels = TickLabels(YTicks);
  for (std::size_t I = 0; I < YTicks.size(); ++I) {
    const std::string Y = Number(Frame.Y(YTicks[I]), 1);
    Out << "<line class=\"grid\" x1=\"" << Frame.Left() - 4 << "\" y1=\"" << Y << "\" x2=\""
        << Frame.Left() + Frame.Inner() << "\" y2=\"" << Y << "\"/><text class=\"tick\" x=\""
        << Frame.Left() - TickGap << "\" y=\"" << Y << "\" dy=\"" << TextMiddle
        << "\" text-anchor=\"end\">" << YLabels[I] << "</text>\n";
  }
  Out << "<text class=\"axis\" x=\"" << Frame.Left() + Frame.Inner() / 2 << "\" y=\""
      << Bottom + XTitleY << "\" text-anchor=\"middle\">" << EscapeHtml(Plot.XTitle) << "</text>\n";
  if (!Plot.Unit.empty()) {
    Out << "<text class=\"axis\" transform=\"translate(" << UnitSpace - 6 << " "
        << Top + PlotHeight / 2 << ") rotate(-90)\" text-anchor=\"middle\">["
        << EscapeHtml(Plot.Unit) << "]</text>\n";
  }
}

// The stroke of series I: its colour and, for a published series, its dashes.
std::string Stroke(const TSeries& Series, std::size_t I) {
  std::string Attributes = std::string("class=\"series") + (Series.Computed ? " computed" : "") +
                           "\" stroke=\"" + Colours[I % std::size(Colours)] + "\"";
  const char* Dash = Dashes[I % std::size(Dashes)];
  if (!Series.Computed && *Dash) {
    Attributes += std::string(" stroke-dasharray=\"") + Dash + "\"";
  }
  return Attributes;
}

void Line(std::ostringstream& Out, const TFrame& Frame, const TSeries& Series, std::size_t I,
          double XEnd) {
  Out << "<polyline " << Stroke(Series, I) << " points=\"";
  for (std::size_t K = 0; K < Series.Points.size(); ++K) {
    const auto& P = Series.Points[K];
    Out << Number(Frame.X(P.TimeS), 1) << "," << Number(Frame.Y(P.Value), 1) << " ";
    if (Series.Steps) {
      // Held until the next value, or to the end of the plot.
      const double Until = K + 1 < Series.Points.size() ? Series.Points[K + 1].TimeS : XEnd;
      Out << Number(Frame.X(Until), 1) << "," << Number(Frame.Y(P.Value), 1) << " ";
    }
  }
  Out << "\"/>\n";
  for (const auto& P : Series.Points) {
    if (P.Failed || Series.Steps || Series.Marked) {
      Out << "<circle class=\"" << (P.Failed ? "failed" : "point") << "\" stroke=\""
          << Colours[I % std::size(Colours)] << "\" cx=\"" << Number(Frame.X(P.TimeS), 1)
          << "\" cy=\"" << Number(Frame.Y(P.Value), 1) << "\" r=\"3.5\">"
          << (P.Failed ? "<title>FAILED</title>" : "") << "</circle>\n";
    }
  }
}

// The allowed range as a band behind the series, with its text.
void Band(std::ostringstream& Out, const TFrame& Frame, const TLimit& Limit, TRange Y,
          const std::string& Unit) {
  const double High = Frame.Y(std::min(Limit.High.value_or(Y.High), Y.High));
  const double Low = Frame.Y(std::max(Limit.Low.value_or(Y.Low), Y.Low));
  Out << "<rect class=\"limit\" x=\"" << Frame.Left() << "\" y=\"" << Number(High, 1)
      << "\" width=\"" << Frame.Inner() << "\" height=\"" << Number(std::max(Low - High, 0.0), 1)
      << "\"/>\n<text class=\"limit-text\" x=\"" << Frame.Left() + Frame.Inner() << "\" y=\"20\" "
      << "text-anchor=\"end\">allowed: " << EscapeHtml(LimitText(Limit, Unit)) << "</text>\n";
}

// A y range that takes in the allowed range's ends and does not blow noise up into a trend.
TRange ValueRange(double Low, double High, const std::optional<TLimit>& Limit) {
  if (Limit) {
    Low = std::min(Low, Limit->Low.value_or(Low));
    High = std::max(High, Limit->High.value_or(High));
  }
  const double Least = MinRelativeSpan * std::max(std::abs(Low), std::abs(High));
  if ((Low > 0 || High < 0) && High - Low < Least) {
    const double Middle = (Low + High) / 2;
    return {Middle - Least / 2, Middle + Least / 2};
  }
  return {Low, High};
}

void Legend(std::ostringstream& Out, const TFrame& Frame, const std::vector<TSeries>& Series) {
  double Y = Top + PlotHeight + AxisSpace + LegendRow / 2;
  for (std::size_t I = 0; I < Series.size(); ++I, Y += LegendRow) {
    Out << "<line " << Stroke(Series[I], I) << " x1=\"" << Frame.Left() << "\" y1=\"" << Y
        << "\" x2=\"" << Frame.Left() + 32 << "\" y2=\"" << Y << "\"/><text class=\"legend\" x=\""
        << Frame.Left() + 38 << "\" y=\"" << Y << "\" dy=\"" << TextMiddle << "\">"
        << EscapeHtml(Series[I].Label)
        << (Series[I].Steps ? " (each value held until the next)" : "") << "</text>\n";
  }
}

}  // namespace

std::vector<std::string> TickLabels(const std::vector<double>& Ticks) {
  const int Decimals = DecimalsOf(Ticks);
  std::vector<std::string> Labels;
  for (const double T : Ticks) {
    Labels.push_back(Number(T, Decimals));
  }
  return Labels;
}

std::vector<double> NiceTicks(double Low, double High, int Count) {
  const TRange Range = Widened(Low, High);
  const double Raw = (Range.High - Range.Low) / std::max(Count, 1);
  const double Magnitude = std::pow(10.0, std::floor(std::log10(Raw)));
  double Step = Magnitude;
  for (const double Factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    Step = Factor * Magnitude;
    if (Step >= Raw) {
      break;
    }
  }
  // A range wider than a double holds, or too narrow for the size of its values
  // to count steps in, has its two ends for ticks.
  const std::size_t MostTicks = 2 * static_cast<std::size_t>(std::max(Count, 1)) + 2;
  std::vector<double> Ticks;
  const double First = std::ceil(Range.Low / Step - 1e-9);
  for (double K = First; std::isfinite(Step) && Step > 0 && Ticks.size() <= MostTicks &&
                         K * Step <= Range.High + Step * 1e-9;
       ++K) {
    Ticks.push_back(K == 0 ? 0 : K * Step);
  }
  if (Ticks.empty() || Ticks.size() > MostTicks) {
    return {Range.Low, Range.High};
  }
  return Ticks;
}

std::string PlotSvg(const TPlot& Plot) {
  double XLow = INFINITY, XHigh = -INFINITY, YLow = INFINITY, YHigh = -INFINITY;
  for (const auto& S : Plot.Series) {
    for (const auto& P : S.Points) {
      XLow = std::min(XLow, P.TimeS);
      XHigh = std::max(XHigh, P.TimeS);
      YLow = std::min(YLow, P.Value);
      YHigh = std::max(YHigh, P.Value);
    }
  }
  if (XLow > XHigh) {
    XLow = XHigh = YLow = YHigh = 0;
  }
  const TRange Values = ValueRange(YLow, YHigh, Plot.Limit);
  YLow = Values.Low;
  YHigh = Values.High;
  const auto XTicks = XTicksOf(Plot, XLow, XHigh);
  const auto YTicks = NiceTicks(YLow, YHigh, 5);
  const TRange X = Widened(std::min(XLow, XTicks.front().At), std::max(XHigh, XTicks.back().At));
  const TRange Y = Widened(std::min(YLow, YTicks.front()), std::max(YHigh, YTicks.back()));
  const TFrame Frame(X, Y, TickLabels(YTicks));
  const double Rows = static_cast<double>(std::max(Plot.Series.size(), Plot.LegendRows));
  const double Height = Top + PlotHeight + AxisSpace + LegendRow * Rows + 8;
  std::ostringstream Out;
  Out << "<svg class=\"plot\" viewBox=\"0 0 " << ViewWidth << " " << Height
      << "\" role=\"img\" aria-label=\"" << EscapeHtml(Plot.Title) << "\">\n<title>"
      << EscapeHtml(Plot.Title) << "</title>\n<text class=\"title\" x=\"" << Frame.Left()
      << "\" y=\"20\">" << EscapeHtml(Plot.Title) << "</text>\n";
  if (Plot.Limit) {
    Band(Out, Frame, *Plot.Limit, Y, Plot.Unit);
  }
  Axes(Out, Frame, XTicks, YTicks, Plot);
  for (std::size_t I = 0; I < Plot.Series.size(); ++I) {
    Line(Out, Frame, Plot.Series[I], I, X.High);
  }
  Legend(Out, Frame, Plot.Series);
  Out << "</svg>\n";
  return Out.str();
}

}  // namespace solvane::report
