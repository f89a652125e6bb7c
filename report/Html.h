#pragma once

// The report as one self-contained HTML page: styles, the trace filter script and
// the plots (SVG) are inline, and the page's content policy forbids every fetch.

#include <string>

#include "report/RecordModel.h"

namespace solvane::report {

// The number of plots the page shows for the report.
std::size_t PlotCount(const TReport& Report, const TFieldLabels& Labels);

std::string ReportHtml(const TReport& Report, const TFieldLabels& Labels);

}  // namespace solvane::report
