#include "history/TrendReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "history/Trend.h"
#include "report/Escape.h"
#include "report/Page.h"
#include "report/RecordModel.h"
#include "report/RunOutcome.h"
#include "report/Svg.h"

namespace solvane::history {

namespace {

namespace chr = std::chrono;
using report::EscapeHtml;

constexpr const char* TrendStyle = R"(
svg.timeline { width: 100%; height: auto; font-size: 12px; }
svg .visit.pass { fill: #176b2c; } svg .visit.attention { fill: #d68910; } svg .visit.fail { fill: #b01c1c; }
svg .baseline { stroke: #555; }
figcaption { margin: .1em 0 .4em; }
ul.forecasts { padding-left: 1.2em; } ul.forecasts li { margin: .2em 0; }
@media (max-width: 40em) { svg.timeline { font-size: 20px; } }
)";

// Every value is marked up to this many; more would hide the line.
constexpr std::size_t MostMarkedPoints = 60;
// The line runs on to its limit where it gets there this soon after the last visit.
constexpr double ForecastShownDays = 2 * 365.25;
// The time line's geometry and the most marks it draws.
constexpr double TimelineWidth = 720, TimelineHeight = 64, TimelineSide = 24, TimelineY = 24;

std::string Fixed1(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f", Value);
  return Text;
}

double VisitDay(const std::string& Date) {
  return DayOf(Date).value_or(0);
}

int MonthIndex(chr::year_month_day Date) {
  return static_cast<int>(Date.year()) * 12 + static_cast<int>(unsigned(Date.month())) - 1;
}

double DayOfMonth(int Index) {
  const chr::year_month_day First{chr::year(Index / 12), chr::month(unsigned(Index % 12 + 1)),
                                  chr::day(1)};
  return static_cast<double>(chr::sys_days(First).time_since_epoch().count());
}

// Ticks at the first of months (or of years) from First to Last, Origin at 0:
// a step of 1, 2, 3, 6 or 12 months or whole years, at most 7 of them.
std::vector<report::TAxisTick> DateTicks(double First, double Last, double Origin) {
  const auto Ymd = [](double Day) {
    return chr::year_month_day(chr::sys_days(chr::days(static_cast<long>(std::floor(Day)))));
  };
  const int From = MonthIndex(Ymd(First)) + (DayOfMonth(MonthIndex(Ymd(First))) < First ? 1 : 0);
  const int To = MonthIndex(Ymd(Last));
  int Step = 1;
  for (const int S : {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200}) {
    Step = S;
    if ((To - From) / S + 1 <= 7) {
      break;
    }
  }
  std::vector<report::TAxisTick> Ticks;
  for (int M = From + (Step - From % Step) % Step; M <= To; M += Step) {
    const std::string Date = DateOfDay(DayOfMonth(M));
    Ticks.push_back({DayOfMonth(M) - Origin, Date.substr(0, Step >= 12 ? 4 : 7)});
  }
  if (Ticks.empty()) {
    Ticks.push_back({First - Origin, DateOfDay(First)});
  }
  return Ticks;
}

// The values kept for the plot as points over days since Origin.
std::vector<report::TPoint> PlotPoints(const TFigureSeries& S, double Origin) {
  std::vector<report::TPoint> Points;
  for (const auto& P : S.Values.Plot().Points()) {
    Points.push_back({P.Day - Origin, P.Value, P.Failed});
  }
  return Points;
}

// "Lamp intensity (3000 values, shown as …)" where the plot does not draw every value.
std::string ValuesLabel(const TFigureSeries& S) {
  const std::size_t Width = S.Values.Plot().Width();
  if (Width == 1) {
    return S.Name;
  }
  return S.Name + " (" + std::to_string(S.Values.Sums().Count) +
         " values, shown as the lowest and highest of each " + std::to_string(Width) +
         " in turn, and of the failed ones among them)";
}

report::TSeries LineSeries(std::string Label, const std::vector<report::TPoint>& Points) {
  report::TSeries Line;
  Line.Label = std::move(Label);
  Line.Computed = true;
  Line.Points = Points;
  return Line;
}

report::TPlot TrendPlot(const TFigureSeries& S, const TTrend& T, double Origin) {
  report::TPlot Plot;
  Plot.Title = S.Name;
  Plot.Unit = S.Unit;
  if (S.Low || S.High) {
    Plot.Limit = report::TLimit{S.Low, S.High, S.LowInclusive, S.HighInclusive, ""};
  }
  Plot.XTitle = "visit date";
  report::TSeries Values;
  Values.Label = ValuesLabel(S);
  Values.Unit = S.Unit;
  Values.Points = PlotPoints(S, Origin);
  Values.Marked = Values.Points.size() <= MostMarkedPoints;
  Plot.Series.push_back(std::move(Values));
  double Until = T.LastDay;
  if (T.Line) {
    Plot.Series.push_back(LineSeries("trend line (least squares)",
                                     {{T.FirstDay - Origin, T.Line->At(T.FirstDay), false},
                                      {T.LastDay - Origin, T.Line->At(T.LastDay), false}}));
  }
  if (T.Crossing && T.Crossing->Day - T.LastDay <= ForecastShownDays) {
    Until = T.Crossing->Day;
    Plot.Series.push_back(LineSeries("at the current rate, to the limit",
                                     {{T.LastDay - Origin, T.Line->At(T.LastDay), false},
                                      {Until - Origin, T.Crossing->Limit, false}}));
  }
  Plot.XTicks = DateTicks(T.FirstDay, Until, Origin);
  return Plot;
}

// One mark per visit, or per stretch of the time axis where visits crowd: the
// worst outcome of the stretch, its first visit named in its title. The visits
// come one at a time, oldest first; each is counted by its outcome.
void ReadTimeline(IHistoryStore& Store, TInstrumentHistory& H) {
  const double First = VisitDay(H.Visits.FirstDate);
  const double Span = std::max(VisitDay(H.Visits.Lines.back().Date) - First, 1.0);
  const bool Crowded = H.Visits.Total > MostTimelineMarks;
  std::size_t Last = MostTimelineMarks + 1;
  Store.VisitOutcomes(H.Serial, [&](std::string_view DateText, std::string_view OutcomeText) {
    const std::string Date(DateText), Outcome(OutcomeText);
    ++H.Outcomes[Outcome];
    const double At = std::clamp((VisitDay(Date) - First) / Span, 0.0, 1.0);
    const auto Stretch = static_cast<std::size_t>(At * (MostTimelineMarks - 1));
    if (Crowded && Stretch == Last && !H.Timeline.empty()) {
      H.Timeline.back().Outcome = report::WorseOutcome(H.Timeline.back().Outcome, Outcome);
      return;
    }
    Last = Stretch;
    H.Timeline.push_back({VisitDay(Date), Outcome, report::DateText(Date) + ": " + Outcome});
  });
}

std::string TimelineSvg(const TInstrumentHistory& H) {
  const double First = VisitDay(H.Visits.FirstDate), Last = VisitDay(H.Visits.Lines.back().Date);
  const double Inner = TimelineWidth - 2 * TimelineSide;
  const auto At = [&](double Day) {
    return TimelineSide + (Last > First ? (Day - First) / (Last - First) : 0.5) * Inner;
  };
  const auto X = [&](double Day) { return Fixed1(At(Day)); };
  // A date near an end of the line is drawn inward, so it stays within the picture.
  const auto Anchor = [&](double Day) {
    const double Edge = 3 * TimelineSide;
    return At(Day) < Edge ? "start" : At(Day) > TimelineWidth - Edge ? "end" : "middle";
  };
  std::ostringstream Out;
  Out << "<svg class=\"timeline\" viewBox=\"0 0 " << TimelineWidth << " " << TimelineHeight
      << "\" role=\"img\" aria-label=\"The outcome of each visit\">\n<line class=\"baseline\" x1=\""
      << TimelineSide << "\" y1=\"" << TimelineY << "\" x2=\"" << TimelineSide + Inner << "\" y2=\""
      << TimelineY << "\"/>\n";
  for (const auto& T : DateTicks(First, Last, 0)) {
    Out << "<text class=\"tick\" x=\"" << X(T.At) << "\" y=\"" << TimelineY + 30
        << "\" text-anchor=\"" << Anchor(T.At) << "\">" << EscapeHtml(T.Text) << "</text>\n";
  }
  for (const auto& M : H.Timeline) {
    Out << "<circle class=\"visit " << report::SeverityName(report::SeverityOf(M.Outcome))
        << "\" cx=\"" << X(M.Day) << "\" cy=\"" << TimelineY << "\" r=\"6\"><title>"
        << EscapeHtml(M.Title) << "</title></circle>\n";
  }
  Out << "</svg>\n";
  return Out.str();
}

// How many visits ended with each outcome, the worst first.
std::string OutcomeCounts(const TInstrumentHistory& H) {
  auto Counts = H.Outcomes;
  std::string Html;
  while (!Counts.empty()) {
    auto Worst = Counts.begin();
    for (auto It = Counts.begin(); It != Counts.end(); ++It) {
      Worst = report::WorseOutcome(Worst->first, It->first) == Worst->first ? Worst : It;
    }
    Html += (Html.empty() ? "" : ", ") + std::to_string(Worst->second) + " " +
            report::OutcomeSpan(Worst->first, Worst->first);
    Counts.erase(Worst);
  }
  return Html;
}

void VisitsSection(std::ostringstream& Out, const TInstrumentHistory& H) {
  Out << "<section id=\"visits\">\n<h2>Visits</h2>\n"
      << TimelineSvg(H) << "<p class=\"note\">" << OutcomeCounts(H)
      << (H.Visits.Total > MostTimelineMarks
              ? "; where visits crowd, a mark shows the worst outcome of its stretch"
              : "")
      << ".</p>\n</section>\n";
}

std::string TimeHtml(const std::string& Iso) {
  return "<time datetime=\"" + EscapeHtml(Iso) + "\">" + EscapeHtml(report::DateText(Iso)) +
         "</time>";
}

void Header(std::ostringstream& Out, const TInstrumentHistory& H) {
  const TVisitLine& Last = H.Visits.Lines.back();
  Out << "<header>\n<h1>Service history</h1>\n<p class=\"verdict\">Last visit "
      << report::OutcomeSpan(Last.Outcome, Last.Outcome) << " &mdash; " << H.Visits.Total
      << (H.Visits.Total == 1 ? " visit" : " visits") << "</p>\n<dl class=\"identity\">\n";
  const auto Row = [&Out](const char* Name, const std::string& Html) {
    if (!Html.empty()) {
      Out << "<dt>" << Name << "</dt><dd>" << Html << "</dd>\n";
    }
  };
  Row("Serial number", EscapeHtml(H.Serial));
  Row("Instrument software", EscapeHtml(Last.SoftwareVersion));
  Row("Block", EscapeHtml(report::BlockText(H.BlockType)));
  Row("Visits", std::to_string(H.Visits.Total));
  Row("First visit", TimeHtml(H.Visits.FirstDate));
  Row("Last visit", TimeHtml(Last.Date));
  Out << "</dl>\n</header>\n";
}

std::string CheckTitle(const TFigureSeries& S) {
  return S.CheckTitle.empty() ? S.ClassName : S.CheckTitle;
}

// The figures that reach a limit within ten years, the soonest first.
void Forecasts(std::ostringstream& Out, const TInstrumentHistory& H,
               const std::vector<TTrend>& Trends) {
  std::vector<std::size_t> Crossing;
  for (std::size_t I = 0; I < Trends.size(); ++I) {
    if (Trends[I].Crossing) {
      Crossing.push_back(I);
    }
  }
  std::stable_sort(Crossing.begin(), Crossing.end(), [&](std::size_t A, std::size_t B) {
    return Trends[A].Crossing->Day < Trends[B].Crossing->Day;
  });
  Out << "<section id=\"forecasts\">\n<h2>Figures moving toward a limit</h2>\n";
  if (Crossing.empty()) {
    Out << "<p>No key figure reaches a limit within ten years at its current rate.</p>\n";
  } else {
    Out << "<ul class=\"forecasts\">\n";
    for (const auto I : Crossing) {
      Out << "<li><a href=\"#figure-" << I + 1 << "\">" << EscapeHtml(CheckTitle(H.Trends[I]))
          << "</a>: " << EscapeHtml(TrendSentence(H.Trends[I], Trends[I])) << "</li>\n";
    }
    Out << "</ul>\n";
  }
  Out << "</section>\n";
}

// The figure's text at the last visit, for a figure that is no number.
std::string LastText(const TInstrumentHistory& H, const TFigureSeries& S) {
  if (!H.Last) {
    return "";
  }
  for (const auto& C : H.Last->Checks) {
    for (const auto& F : C.Figures) {
      if (C.ClassName == S.ClassName && F.Name == S.Name) {
        return F.Text;
      }
    }
  }
  return "";
}

// The figures of one check, First to End of the history's series.
void CheckSection(std::ostringstream& Out, const TInstrumentHistory& H,
                  const std::vector<TTrend>& Trends, std::size_t First, std::size_t End) {
  const double Origin = VisitDay(H.Visits.FirstDate);
  Out << "<section class=\"check\" id=\"check-" << First + 1 << "\">\n<h2>"
      << EscapeHtml(CheckTitle(H.Trends[First])) << "</h2>\n<p class=\"meta\">"
      << EscapeHtml(H.Trends[First].ClassName) << "</p>\n<div class=\"plots\">\n";
  std::string Words;
  for (std::size_t I = First; I < End; ++I) {
    const TFigureSeries& S = H.Trends[I];
    if (Trends[I].Points == 0) {
      const std::string Text = LastText(H, S);
      Words += "<li>" + EscapeHtml(S.Name + (Text.empty() ? "" : ": " + Text)) + "</li>";
      continue;
    }
    Out << "<figure id=\"figure-" << I + 1 << "\">\n"
        << report::PlotSvg(TrendPlot(S, Trends[I], Origin)) << "<figcaption>"
        << EscapeHtml(TrendSentence(S, Trends[I])) << "</figcaption>\n</figure>\n";
  }
  Out << "</div>\n";
  if (!Words.empty()) {
    Out << "<h3>Figures that are no number (at the last visit)</h3>\n<ul class=\"facts\">" << Words
        << "</ul>\n";
  }
  Out << "</section>\n";
}

}  // namespace

TInstrumentHistory ReadInstrumentHistory(IHistoryStore& Store, const std::string& Serial) {
  TInstrumentHistory H;
  H.Serial = Serial;
  H.Visits = Store.Visits(Serial, 1);
  if (H.Visits.Lines.empty()) {
    throw EHistoryError(Store.Where() + " holds no visit of the instrument " + Serial);
  }
  ReadTimeline(Store, H);
  H.Trends = Store.Trends(Serial);
  H.Last = Store.Visit(H.Visits.Lines.back().Key);
  H.BlockType = H.Last ? H.Last->BlockType : "";
  return H;
}

std::size_t TrendPlotCount(const TInstrumentHistory& History) {
  return static_cast<std::size_t>(
      std::count_if(History.Trends.begin(), History.Trends.end(),
                    [](const TFigureSeries& S) { return TrendOf(S).Points > 0; }));
}

std::string TrendReportHtml(const TInstrumentHistory& History, const TTrendPageFrame& Frame) {
  if (History.Visits.Lines.empty()) {
    throw EHistoryError("no visit of the instrument " + History.Serial + " to report on");
  }
  std::vector<TTrend> Trends;
  for (const auto& S : History.Trends) {
    Trends.push_back(TrendOf(S));
  }
  std::ostringstream Out;
  Out << report::PageHead("Service history " + History.Serial, TrendStyle + Frame.Style,
                          Frame.OwnPolicy)
      << "<body>\n"
      << Frame.Top;
  Header(Out, History);
  Forecasts(Out, History, Trends);
  VisitsSection(Out, History);
  for (std::size_t First = 0, End = 0; First < History.Trends.size(); First = End) {
    for (End = First; End < History.Trends.size() &&
                      History.Trends[End].ClassName == History.Trends[First].ClassName;
         ++End) {
    }
    CheckSection(Out, History, Trends, First, End);
  }
  if (!Frame.Script.empty()) {
    Out << "<script>" << Frame.Script << "</script>\n";
  }
  Out << "</body>\n</html>\n";
  return Out.str();
}

void WriteTrendReport(const TInstrumentHistory& History, const std::filesystem::path& File) {
  try {
    report::WritePage(File, TrendReportHtml(History));
  } catch (const report::TReportInputError& E) {
    throw EHistoryError(E.what());
  }
}

}  // namespace solvane::history
