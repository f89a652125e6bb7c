#include "history/HistoryText.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>

#include "history/Trend.h"
#include "report/Figures.h"
#include "report/TextTable.h"

namespace solvane::history {

namespace {

using report::ColumnWidths;
using report::DisplayColumns;
using report::TTextRow;

// The narrowest a shortened column gets.
constexpr std::size_t LeastColumns = 6;
// The latest visits listed; the earlier ones are counted.
constexpr std::size_t MostVisitLines = 20;
// At most this many visits' values side by side: the last values a series keeps.
constexpr std::size_t MostValueColumns = LastValuesKept;
constexpr const char* FailedMark = "*";
// Significant digits of a value in the table: enough to see it move.
constexpr std::size_t ValueDigits = 4;
// The figure's name takes at most this many columns of its row; a longer one
// stands whole on a line of its own above the row.
constexpr std::size_t MostNameColumns = 22;

// "2026-12-13 07:12" for "2026-12-13T07:12:00Z".
std::string ShortDate(const std::string& Iso) {
  if (Iso.size() < 16 || Iso[10] != 'T') {
    return Iso;
  }
  return Iso.substr(0, 10) + " " + Iso.substr(11, 5);
}

// "12-13" for "2026-12-13T07:12:00Z": a value column's heading.
std::string DayOfYear(const std::string& Iso) {
  return Iso.size() >= 10 ? Iso.substr(5, 5) : Iso;
}

std::size_t TotalWidth(const std::vector<std::size_t>& W) {
  return std::accumulate(W.begin(), W.end(), std::size_t{0}) + 2 * (W.empty() ? 0 : W.size() - 1);
}

// Shortens the widest of the Shrinkable columns, one column at a time and no
// narrower than the next widest, until the rows fit Width (or every one of them
// is at its narrowest): the room goes to those columns evenly.
void FitRows(std::vector<TTextRow>& Rows, std::size_t Width,
             const std::vector<std::size_t>& Shrinkable) {
  auto W = ColumnWidths(Rows);
  while (TotalWidth(W) > Width) {
    std::size_t Widest = W.size();
    std::size_t Next = LeastColumns;
    for (const auto I : Shrinkable) {
      if (I >= W.size() || W[I] <= LeastColumns) {
        continue;
      }
      if (Widest == W.size() || W[I] > W[Widest]) {
        Next = Widest == W.size() ? Next : std::max(Next, W[Widest]);
        Widest = I;
      } else {
        Next = std::max(Next, W[I]);
      }
    }
    if (Widest == W.size()) {
      break;
    }
    const std::size_t Excess = TotalWidth(W) - Width;
    const std::size_t Floor =
        std::max({LeastColumns, Next, W[Widest] - std::min(W[Widest], Excess)});
    W[Widest] = Floor < W[Widest] ? Floor : W[Widest] - 1;
  }
  for (auto& Row : Rows) {
    for (std::size_t I = 0; I < Row.size(); ++I) {
      Row[I] = Shortened(Row[I], W[I]);
    }
  }
}

std::string VisitsTable(const TVisitList& Visits, std::size_t Width) {
  std::vector<TTextRow> Rows = {{"Date", "Outcome", "Failed", "Engineer", "Site", "Software"}};
  const std::size_t Shown = std::min(Visits.Lines.size(), MostVisitLines);
  for (auto It = Visits.Lines.end() - static_cast<std::ptrdiff_t>(Shown); It != Visits.Lines.end();
       ++It) {
    const TVisitLine& V = *It;
    Rows.push_back({ShortDate(V.Date), V.Outcome,
                    std::to_string(V.ChecksFailed) + " of " + std::to_string(V.Checks), V.Engineer,
                    V.Site, V.SoftwareVersion});
  }
  FitRows(Rows, Width, {3, 4, 5, 1});
  const std::size_t Earlier = Visits.Total - Shown;
  return report::AlignedRows(Rows) +
         (Earlier ? Shortened("and " + std::to_string(Earlier) + " earlier visits since " +
                                  ShortDate(Visits.FirstDate),
                              Width) +
                        "\n"
                  : "");
}

// "4.75–5.25", "≥500", "≤3": the limit in as few columns as it takes.
std::string LimitCell(const TFigureSeries& S) {
  if (S.Low && S.High) {
    return ShortNumber(*S.Low) + "\u2013" + ShortNumber(*S.High);
  }
  if (S.Low) {
    return (S.LowInclusive ? "\u2265" : ">") + ShortNumber(*S.Low);
  }
  return S.High ? (S.HighInclusive ? "\u2264" : "<") + ShortNumber(*S.High) : "";
}

std::string CrossingCell(const TTrend& T) {
  return T.Crossing ? T.Crossing->Date.substr(0, 7) + " " + CertaintyWord(T.Certainty) : "";
}

// A figure's value at each of the last visits it has one at, by the visit's date.
std::string ValueCell(const TFigureSeries& S, const std::string& Date) {
  const auto& Last = S.Values.Last();
  const auto P = std::find_if(Last.rbegin(), Last.rend(),
                              [&](const TTrendPoint& Point) { return Point.Date == Date; });
  return P == Last.rend() ? "-"
                          : ValueBeside(P->Value, P->Decimals, S, static_cast<int>(ValueDigits)) +
                                (P->Failed ? FailedMark : "");
}

// How many of the last visits' values fit beside the other columns.
std::size_t ValueColumns(const std::vector<TVisitLine>& Visits,
                         const std::vector<TFigureSeries>& Trends, std::size_t Fixed,
                         std::size_t Width) {
  for (std::size_t K = std::min(Visits.size(), MostValueColumns); K > 0; --K) {
    std::size_t Total = Fixed;
    for (std::size_t V = Visits.size() - K; V < Visits.size(); ++V) {
      std::size_t Column = DisplayColumns(DayOfYear(Visits[V].Date));
      for (const auto& S : Trends) {
        Column = std::max(Column, DisplayColumns(ValueCell(S, Visits[V].Date)));
      }
      Total += Column + 2;
    }
    if (Total <= Width) {
      return K;
    }
  }
  return 0;
}

bool NameFits(const TFigureSeries& S) {
  return DisplayColumns("  " + S.Name) <= MostNameColumns;
}

// Each figure's row: name, unit, limit, the values at the last visits, trend, crossing.
std::vector<TTextRow> FigureRows(const std::vector<TVisitLine>& Visits,
                                 const std::vector<TFigureSeries>& Trends, std::size_t Width) {
  std::vector<TTextRow> Fixed = {{"Figure", "Unit", "Limit", "Trend", "Crosses"}};
  for (const auto& S : Trends) {
    const TTrend T = TrendOf(S);
    Fixed.push_back({NameFits(S) ? "  " + S.Name : "", S.Unit, LimitCell(S),
                     DirectionWord(T.Direction), CrossingCell(T)});
  }
  // Room for one visit's values at least.
  FitRows(Fixed, Width - std::min(Width, 2 + 2 * ValueDigits), {0, 2, 1});
  const std::size_t K = ValueColumns(Visits, Trends, TotalWidth(ColumnWidths(Fixed)), Width);
  std::vector<TTextRow> Rows;
  for (std::size_t R = 0; R < Fixed.size(); ++R) {
    TTextRow Row(Fixed[R].begin(), Fixed[R].begin() + 3);
    for (std::size_t V = Visits.size() - K; V < Visits.size(); ++V) {
      Row.push_back(R == 0 ? DayOfYear(Visits[V].Date) : ValueCell(Trends[R - 1], Visits[V].Date));
    }
    Row.insert(Row.end(), Fixed[R].begin() + 3, Fixed[R].end());
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

std::string CheckHeading(const TFigureSeries& S) {
  return S.CheckTitle.empty() ? S.ClassName : S.CheckTitle;
}

// The figures' table, each check's title on a line of its own above its figures.
std::string FiguresTable(const std::vector<TVisitLine>& Visits,
                         const std::vector<TFigureSeries>& Trends, std::size_t Width) {
  std::istringstream Lines(report::AlignedRows(FigureRows(Visits, Trends, Width)));
  std::string Line;
  std::getline(Lines, Line);
  std::string Text = Line + "\n";
  for (std::size_t I = 0; I < Trends.size() && std::getline(Lines, Line); ++I) {
    if (I == 0 || CheckHeading(Trends[I]) != CheckHeading(Trends[I - 1])) {
      Text += Shortened(CheckHeading(Trends[I]), Width) + "\n";
    }
    if (!NameFits(Trends[I])) {
      Text += Shortened("  " + Trends[I].Name, Width) + "\n";
    }
    Text += Line + "\n";
  }
  return Text;
}

}  // namespace

std::string Shortened(const std::string& Text, std::size_t Columns) {
  if (DisplayColumns(Text) <= Columns || Columns == 0) {
    return DisplayColumns(Text) <= Columns ? Text : "";
  }
  std::string Cut;
  std::size_t Taken = 0;
  for (const char C : Text) {
    const bool Starts = (static_cast<unsigned char>(C) & 0xC0) != 0x80;
    if (Starts && ++Taken == Columns) {
      break;
    }
    Cut += C;
  }
  return Cut + "\u2026";
}

std::string InstrumentsText(const std::vector<TInstrumentEntry>& Instruments, std::size_t Width) {
  if (Instruments.empty()) {
    return "The history holds no visit yet.\n";
  }
  std::vector<TTextRow> Rows = {{"Serial", "Software", "Visits", "Last visit", "Outcome"}};
  for (const auto& I : Instruments) {
    Rows.push_back({I.Serial, I.SoftwareVersion, std::to_string(I.Visits), ShortDate(I.LastDate),
                    I.LastOutcome});
  }
  FitRows(Rows, Width, {0, 1, 4});
  return report::AlignedRows(Rows);
}

std::string CustomerAndSite(const TFleetEntry& E) {
  return E.Customer.empty() || E.Site.empty() ? E.Customer + E.Site : E.Customer + ", " + E.Site;
}

std::string ReachesText(const TFleetEntry& E) {
  if (E.Figure.empty()) {
    return "";
  }
  const std::string Month = E.Reaches.substr(0, 7);
  return E.Reached ? std::string("past its limit") : Month + " " + E.Certainty;
}

std::string NearestText(const TFleetEntry& E) {
  if (E.Figure.empty()) {
    return "-";
  }
  TFigureSeries Limit;
  (E.LowerLimit ? Limit.Low : Limit.High) = E.Limit;
  (E.LowerLimit ? Limit.LowInclusive : Limit.HighInclusive) = E.LimitInclusive;
  const std::string Cell = LimitCell(Limit);
  return Cell.empty() ? E.Figure : E.Figure + " " + Cell;
}

std::string FleetText(const TFleetPage& Page, std::size_t Width) {
  if (Page.Instruments.empty()) {
    return std::string(NoInstrumentMatches) + "\n";
  }
  std::vector<TTextRow> Rows = {
      {"Serial", "Customer, site", "Last visit", "Outcome", "Nearest its limit", "Reaches it"}};
  for (const auto& E : Page.Instruments) {
    Rows.push_back({E.Serial, CustomerAndSite(E), E.LastDate.substr(0, 10), E.LastOutcome,
                    NearestText(E), ReachesText(E)});
  }
  FitRows(Rows, Width, {1, 4, 3});
  std::string Text = report::AlignedRows(Rows);
  if (Page.More) {
    Text += report::WrappedLines("Only the first " + std::to_string(Page.Instruments.size()) +
                                     " are shown: --all shows every instrument, --limit N the "
                                     "first N.",
                                 Width);
  }
  return Text;
}

std::string InstrumentHistoryText(const std::string& Serial, const TVisitList& Visits,
                                  const std::vector<TFigureSeries>& Trends, std::size_t Width) {
  if (Visits.Lines.empty()) {
    return "The history holds no visit of " + Serial + ".\n";
  }
  std::ostringstream Out;
  Out << Shortened("Instrument " + Serial + ": " + std::to_string(Visits.Total) +
                       (Visits.Total == 1 ? " visit" : " visits") + ", software " +
                       Visits.Lines.back().SoftwareVersion,
                   Width)
      << "\n\n"
      << VisitsTable(Visits, Width);
  if (Trends.empty()) {
    return Out.str() + "\nNo key figures.\n";
  }
  Out << "\n"
      << "Key figures at the last visits (" << FailedMark << " failed):"
      << "\n"
      << FiguresTable(Visits.Lines, Trends, Width);
  return Out.str();
}

std::string ShowText(IHistoryStore& Store, const std::string& Serial, std::size_t Width) {
  const auto Visits = Store.Visits(Serial, MostVisitLines);
  if (Visits.Lines.empty()) {
    throw EHistoryError(Store.Where() + " holds no visit of the instrument " + Serial);
  }
  return InstrumentHistoryText(Serial, Visits, Store.Trends(Serial), Width);
}

}  // namespace solvane::history
