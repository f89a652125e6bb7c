#pragma once

// The report as one self-contained HTML page: styles, the small script and the
// plots (SVG) are inline, and the page's content policy forbids every fetch. It
// opens with what a customer needs on one page (the instrument, who and when, the
// outcome in words and a summary of every check with its key figures), then
// each check's section; it prints on A4 and reads on a phone.

#include <string>

#include "engine/ServiceParty.h"
#include "report/RecordModel.h"

namespace solvane::report {

struct THtmlOptions {
  engine::TServiceParty Party;  // each one given stands over the report's header
  bool PrintTraces = false;     // traces are folded on screen and left out of print unless asked
};

// The number of plots the page shows for the report.
std::size_t PlotCount(const TReport& Report, const TFieldLabels& Labels);

std::string ReportHtml(const TReport& Report, const TCatalogueTexts& Catalogue,
                       const THtmlOptions& Options = {});

// The rows of the summary table as text, one line per check, cells separated by
// " | ": what the page's summary shows, for checking it against a known visit.
std::string SummaryRowsText(const TReport& Report, const TCatalogueTexts& Catalogue);

}  // namespace solvane::report
