#pragma once

// The fleet as one self-contained HTML page in the trend report's style: every
// instrument of a page of the fleet, what is due first first, each linking to
// its history page. `solvane history fleet --html` writes it; the station
// serves it at /fleet. It reads on a phone and prints.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "history/History.h"
#include "history/TrendReport.h"

namespace solvane::history {

// Where the page links: an instrument's history page (none where it has none),
// and the whole fleet where the page shows only a part of it (empty: the page
// says how to write it).
struct TFleetLinks {
  std::function<std::optional<std::string>(const std::string& Serial)> History;
  std::string Every;
};

// The page of Page, as Query read it; Frame as for the trend report.
std::string FleetHtml(const TFleetPage& Page, const TFleetQuery& Query, const TFleetLinks& Links,
                      const TTrendPageFrame& Frame = {});

// Writes the page to File whole or not at all; throws EHistoryError naming File
// when it cannot be written.
void WriteFleetReport(const TFleetPage& Page, const TFleetQuery& Query, const TFleetLinks& Links,
                      const std::filesystem::path& File);

// "history-2711.html": the trend report of Serial beside a written fleet page;
// none for a serial that cannot stand in a file's name as it is.
std::optional<std::string> TrendReportBeside(const std::string& Serial);

}  // namespace solvane::history
