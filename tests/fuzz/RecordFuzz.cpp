// Feeds arbitrary bytes to `solvane report` as files of a run folder: the part
// before the first line "%%" is visit.json, each part after one a record
// (1.jsonl, 2.jsonl, ...). The report is made of the visit folder, of the
// records alone and of the first record, read, labelled and written as the
// command does: each is written or refused with a report input error, nothing
// else.

#include <filesystem>
#include <sstream>
#include <string>

#include "report/ReportCommand.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/RunFolders.h"

namespace {

namespace fs = std::filesystem;
using solvane::fuzz::Parts;
using solvane::fuzz::TRunFolders;

void Report(const fs::path& Input, const fs::path& Output) {
  std::ostringstream Out;
  std::ostringstream Err;
  solvane::report::RunReport({Input, Output, SOLVANE_SOURCE_DIR "/data/catalogue.json", {}, true},
                             Out, Err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const TRunFolders Folders("report");
  const std::string Text = solvane::fuzz::Text(Data, Size);
  const auto Files = Parts(Text);
  Folders.Fill(Files);
  Report(Folders.Visit(), Folders.Output());
  if (Files.size() > 1) {
    Report(Folders.Records(), Folders.Output());
    Report(Folders.Records() / "1.jsonl", Folders.Output());
  }
  return 0;
}
