// Feeds arbitrary bytes to `solvane history import` as files of a run folder
// (see RunFolders.h), kept in a SQLite store of this process, and then reads
// that instrument back as `history show` and `history report` do, and the fleet
// as `history fleet` lists it. Each run is kept or refused with a history
// error; what the store then holds is shown and forecast, whatever figures it
// carries.

#include <filesystem>
#include <sstream>
#include <string>

#include "history/HistoryCommand.h"
#include "history/VisitEntry.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/RunFolders.h"

namespace {

using namespace solvane;
using solvane::fuzz::Parts;
using solvane::fuzz::TRunFolders;

constexpr const char* Catalogue = SOLVANE_SOURCE_DIR "/data/catalogue.json";

// The serial the visit folder names; empty when it names none.
std::string SerialOf(const std::filesystem::path& Visit) {
  try {
    return history::VisitFromRun(Visit, report::ReadFieldLabels(Catalogue)).Serial;
  } catch (const history::EHistoryError&) {
    return "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const TRunFolders Folders("history");
  const std::string Text = fuzz::Text(Data, Size);
  Folders.Fill(Parts(Text));
  const auto Store = Folders.Output().parent_path() / "history.sqlite";
  std::filesystem::remove(Store);
  history::THistoryOptions Options;
  Options.Location = Store.string();
  Options.Catalogue = Catalogue;
  Options.Inputs = {Folders.Visit(), Folders.Records()};
  Options.Output = Folders.Output();
  std::ostringstream Out;
  std::ostringstream Err;
  history::HistoryImport(Options, Out, Err);
  history::HistoryFleet(Options, Out, Err);
  Options.Serial = SerialOf(Folders.Visit());
  if (!Options.Serial.empty()) {
    history::HistoryShow(Options, Out, Err);
    history::HistoryReport(Options, Out, Err);
  }
  return 0;
}
