#include "history/FleetReport.h"

#include <sstream>

#include "history/Fleet.h"
#include "history/HistoryText.h"
#include "report/Escape.h"
#include "report/Page.h"
#include "report/RecordModel.h"

namespace solvane::history {

namespace {

using report::EscapeHtml;

// On a phone each instrument is a block of its own, each cell named.
constexpr const char* FleetStyle = R"(
table.fleet { width: 100%; }
table.fleet td.serial { font-weight: 600; max-width: 12em; overflow-wrap: anywhere; }
table.fleet td:nth-child(4) { min-width: 12em; } table.fleet td:nth-child(5) { white-space: nowrap; }
table.fleet tr.due-now td.serial a { color: #b01c1c; }
table.fleet .check { display: block; color: #555; font-size: .9em; }
@media (max-width: 40em) {
  table.fleet, table.fleet tbody, table.fleet tr, table.fleet td { display: block; }
  table.fleet thead { display: none; }
  table.fleet tr { border-bottom: 1px solid #bbb; padding: .3em 0; }
  table.fleet td, table.fleet td:nth-child(n) { border: none; padding: .05em .3em; max-width: none;
    min-width: 0; white-space: normal; }
  table.fleet td[data-label]::before { content: attr(data-label) ": "; color: #555; }
}
)";

// "Customer North, site Building 1, due by 2027-06-14": what the page was read for.
std::string QueryText(const TFleetQuery& Q) {
  std::string Text;
  const auto Add = [&](const std::string& Part) { Text += (Text.empty() ? "" : ", ") + Part; };
  if (Q.Customer) {
    Add("customer " + *Q.Customer);
  }
  if (Q.Site) {
    Add("site " + *Q.Site);
  }
  if (Q.DueBy) {
    Add("due by " + *Q.DueBy);
  }
  return Text.empty() ? "" : "Only " + Text;
}

void Row(std::ostringstream& Out, const TFleetEntry& E, const TFleetLinks& Links) {
  const auto Address = Links.History ? Links.History(E.Serial) : std::nullopt;
  Out << "<tr" << (E.DueNow ? " class=\"due-now\"" : "") << "><td class=\"serial\">"
      << (Address ? "<a href=\"" + EscapeHtml(*Address) + "\">" + EscapeHtml(E.Serial) + "</a>"
                  : EscapeHtml(E.Serial))
      << "</td><td data-label=\"Where\">" << EscapeHtml(CustomerAndSite(E))
      << "</td><td data-label=\"Last visit\"><time datetime=\"" << EscapeHtml(E.LastDate) << "\">"
      << EscapeHtml(report::DateText(E.LastDate)) << "</time> "
      << report::OutcomeSpan(E.LastOutcome, E.LastOutcome)
      << "</td><td data-label=\"Nearest its limit\">" << EscapeHtml(NearestText(E));
  if (!E.Figure.empty()) {
    Out << "<span class=\"check\">" << EscapeHtml(E.CheckTitle) << "</span>";
  }
  Out << "</td><td data-label=\"Reaches it\">" << EscapeHtml(ReachesText(E)) << "</td></tr>\n";
}

void Table(std::ostringstream& Out, const TFleetPage& Page, const TFleetLinks& Links) {
  Out << "<table class=\"fleet\">\n<thead><tr><th>Serial</th><th>Customer, site</th><th>Last "
         "visit</th><th>Nearest its limit</th><th>Reaches it</th></tr></thead>\n<tbody>\n";
  for (const auto& E : Page.Instruments) {
    Row(Out, E, Links);
  }
  Out << "</tbody>\n</table>\n";
}

// Where the page shows only the first instruments: how to see every one.
std::string MoreNote(const TFleetPage& Page, const TFleetLinks& Links) {
  const std::string First =
      "Only the first " + std::to_string(Page.Instruments.size()) + " are shown: ";
  return Links.Every.empty()
             ? First +
                   "<code>solvane history fleet --html --all</code> writes "
                   "every instrument."
             : First + "<a href=\"" + EscapeHtml(Links.Every) + "\">show every instrument</a>.";
}

}  // namespace

std::string FleetHtml(const TFleetPage& Page, const TFleetQuery& Query, const TFleetLinks& Links,
                      const TTrendPageFrame& Frame) {
  std::ostringstream Out;
  Out << report::PageHead("Service fleet", FleetStyle + Frame.Style, Frame.OwnPolicy) << "<body>\n"
      << Frame.Top << "<header>\n<h1>Service fleet</h1>\n<p class=\"verdict\">"
      << (Page.Instruments.size() == 1 ? std::string("1 instrument")
                                       : std::to_string(Page.Instruments.size()) + " instruments")
      << ", by what is due first: a failed last visit, then the figure that reaches its limit "
         "soonest</p>\n";
  if (const std::string Filters = QueryText(Query); !Filters.empty()) {
    Out << "<p class=\"meta\">" << EscapeHtml(Filters) << "</p>\n";
  }
  Out << "</header>\n";
  if (Page.Instruments.empty()) {
    Out << "<p>" << NoInstrumentMatches << "</p>\n";
  } else {
    Table(Out, Page, Links);
  }
  if (Page.More) {
    Out << "<p class=\"note\">" << MoreNote(Page, Links) << "</p>\n";
  }
  if (!Frame.Script.empty()) {
    Out << "<script>" << Frame.Script << "</script>\n";
  }
  Out << "</body>\n</html>\n";
  return Out.str();
}

void WriteFleetReport(const TFleetPage& Page, const TFleetQuery& Query, const TFleetLinks& Links,
                      const std::filesystem::path& File) {
  try {
    report::WritePage(File, FleetHtml(Page, Query, Links));
  } catch (const report::TReportInputError& E) {
    throw EHistoryError(E.what());
  }
}

std::optional<std::string> TrendReportBeside(const std::string& Serial) {
  return IsAddressableSerial(Serial) ? std::optional("history-" + Serial + ".html") : std::nullopt;
}

}  // namespace solvane::history
