#pragma once

// `solvane report INPUT -o FILE`: the report of a record, a folder of records or a
// visit folder, written as one HTML file, with its summary on the terminal.

#include <filesystem>
#include <iosfwd>

#include "engine/ServiceParty.h"

namespace solvane::report {

// The program's status for an input that cannot be reported on.
inline constexpr int ReportInputErrorExit = 3;

// The report's page where no other is named.
inline constexpr const char* DefaultReportName = "report.html";

struct TReportOptions {
  std::filesystem::path Input;  // a record, a folder of records or a visit folder
  std::filesystem::path Output = DefaultReportName;  // the HTML file
  std::filesystem::path Catalogue;  // labels of the display fields and buttons; may be missing
  engine::TServiceParty Party;      // each one given stands over the visit's
  bool Traces = false;              // print the traces too
};

// Writes the report. Throws TReportInputError (report/RecordModel.h) for a
// missing, unreadable or malformed input, or an output that cannot be written.
void WriteReport(const TReportOptions& Options);

// WriteReport at the terminal: prints the summary to Out; 0 when written. A missing,
// unreadable or malformed input, or an output that cannot be written, is named on
// Err and gives ReportInputErrorExit.
int RunReport(const TReportOptions& Options, std::ostream& Out, std::ostream& Err);

}  // namespace solvane::report
