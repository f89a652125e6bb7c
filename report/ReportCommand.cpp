#include "report/ReportCommand.h"

#include <fstream>
#include <ostream>

#include "report/Html.h"
#include "report/RecordModel.h"
#include "report/Summary.h"

namespace fs = std::filesystem;

namespace solvane::report {

namespace {

// The page goes to a temporary file beside the target and replaces it only once
// complete, so a failed write leaves no half report behind.
void WriteFile(const fs::path& File, const std::string& Text) {
  fs::path Temporary = File;
  Temporary += ".part";
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    Out << Text;
    Out.flush();
    if (!Out) {
      std::error_code Ignored;
      fs::remove(Temporary, Ignored);
      throw TReportInputError(File.string() + ": cannot be written");
    }
  }
  std::error_code Error;
  fs::rename(Temporary, File, Error);
  if (Error) {
    fs::remove(Temporary, Error);
    throw TReportInputError(File.string() + ": cannot be written");
  }
}

}  // namespace

int RunReport(const TReportOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    TReport Report = ReadReport(Options.Input);
    const TCatalogueTexts Catalogue = ReadCatalogueTexts(Options.Catalogue);
    LabelFailedValues(Report, Catalogue.Fields);
    WriteFile(Options.Output, ReportHtml(Report, Catalogue, {Options.Party, Options.Traces}));
    Out << SummaryText(Report) << "Report written to " << Options.Output.string() << "\n";
    return 0;
  } catch (const TReportInputError& E) {
    Err << "solvane: " << E.what() << "\n";
    return ReportInputErrorExit;
  }
}

}  // namespace solvane::report
