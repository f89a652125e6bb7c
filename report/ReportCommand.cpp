#include "report/ReportCommand.h"

#include <ostream>

#include "report/Html.h"
#include "report/Page.h"
#include "report/RecordModel.h"
#include "report/Summary.h"

namespace solvane::report {

namespace {

TReport WrittenReport(const TReportOptions& Options) {
  TReport Report = ReadReport(Options.Input);
  const TCatalogueTexts Catalogue = ReadCatalogueTexts(Options.Catalogue);
  LabelFailedValues(Report, Catalogue.Fields);
  WritePage(Options.Output, ReportHtml(Report, Catalogue, {Options.Party, Options.Traces}));
  return Report;
}

}  // namespace

void WriteReport(const TReportOptions& Options) {
  WrittenReport(Options);
}

int RunReport(const TReportOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    const TReport Report = WrittenReport(Options);
    Out << SummaryText(Report) << "Report written to " << Options.Output.string() << "\n";
    return 0;
  } catch (const TReportInputError& E) {
    Err << "solvane: " << E.what() << "\n";
    return ReportInputErrorExit;
  }
}

}  // namespace solvane::report
