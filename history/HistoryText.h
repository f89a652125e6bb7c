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

// Text cut to Columns display columns, ending in "…" where it was longer.
std::string Shortened(const std::string& Text, std::size_t Columns);

}  // namespace solvane::history
