#pragma once

// The history on the terminal: `solvane history list` (the instruments) and
// `solvane history show SERIAL` (an instrument's visits, then each key figure
// across its last visits with its limit, the direction it moves and where it
// will cross its limit). Every line fits the width given, 80 columns by default.

#include <cstddef>
#include <string>
#include <vector>

#include "history/History.h"

namespace solvane::history {

inline constexpr std::size_t TerminalWidth = 80;
inline constexpr const char* NoInstrumentMatches = "No instrument in the history matches.";

// One line per instrument: serial, software, visits, last visit and its outcome.
std::string InstrumentsText(const std::vector<TInstrumentEntry>& Instruments,
                            std::size_t Width = TerminalWidth);

// An instrument's latest visits as lines (the earlier ones counted), then its
// key figures as a table by check: their values at the last visits of the list.
std::string InstrumentHistoryText(const std::string& Serial, const TVisitList& Visits,
                                  const std::vector<TFigureSeries>& Trends,
                                  std::size_t Width = TerminalWidth);

// The same from a store; throws EHistoryError for a serial it has no visit of.
std::string ShowText(IHistoryStore& Store, const std::string& Serial,
                     std::size_t Width = TerminalWidth);

// The fleet, one line per instrument in the page's order (what is due first):
// serial, customer and site, last visit and its outcome, the figure nearest its
// limit and when it reaches it; then, where the query matched more, how to see
// them.
std::string FleetText(const TFleetPage& Page, std::size_t Width = TerminalWidth);

// "2027-04 likely" for a figure forecast to reach its limit in April 2027 with
// a likely fit; "past its limit" for one past it at its last value.
std::string ReachesText(const TFleetEntry& Entry);

// "North, Building 1": where the instrument stood at its latest visit.
std::string CustomerAndSite(const TFleetEntry& Entry);

// "Lamp intensity ≥1000": the figure nearest its limit and the limit; "-" for none.
std::string NearestText(const TFleetEntry& Entry);

// Text cut to Columns display columns, ending in "…" where it was longer.
std::string Shortened(const std::string& Text, std::size_t Columns);

}  // namespace solvane::history
