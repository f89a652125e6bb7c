#include "host/HistoryCli.h"

namespace solvane::host {

void AddHistoryOption(CLI::App& Command, THistoryArgs& Args, bool OptOut) {
  Command
      .add_option("--history", Args.Options.Location,
                  "The service history: an SQLite file, or a postgresql:// URL for a shared "
                  "store (default: SOLVANE_HISTORY, else history.db in ~/.local/share/solvane)")
      ->option_text("LOCATION");
  if (OptOut) {
    Command.add_flag("--no-history", Args.Off, "Keep no visit in the service history");
  }
}

CLI::App* AddHistoryCommand(CLI::App& App, THistoryArgs& Args) {
  auto* Command = App.add_subcommand(
      "history", "The service history: every visit kept per instrument, and its trends");
  Command->require_subcommand(1);
  Args.List = Command->add_subcommand("list", "The instruments, their last visit and its outcome");
  Args.Show = Command->add_subcommand(
      "show", "An instrument's visits and each key figure across them, with its trend");
  Args.Report = Command->add_subcommand(
      "report", "Write an instrument's trend report: its figures across visits as plots");
  Args.Import = Command->add_subcommand(
      "import", "Bring in visit folders and records made before or elsewhere");
  for (auto* Serial : {Args.Show, Args.Report}) {
    Serial->add_option("SERIAL", Args.Options.Serial, "The instrument's serial number")->required();
  }
  Args.Report
      ->add_option("-o,--output", Args.Options.Output, "The HTML file (default: history.html)")
      ->option_text("FILE");
  Args.Import
      ->add_option("RUN", Args.Options.Inputs,
                   "Visit folders, records, or folders holding them; one kept already changes "
                   "nothing")
      ->required();
  for (auto* Sub : {Args.List, Args.Show, Args.Report, Args.Import}) {
    AddHistoryOption(*Sub, Args, false);
  }
  return Command;
}

int RunHistoryCommand(const THistoryArgs& Args, const std::filesystem::path& Catalogue,
                      std::ostream& Out, std::ostream& Err) {
  history::THistoryOptions Options = Args.Options;
  Options.Catalogue = Catalogue;
  if (*Args.Show) {
    return history::HistoryShow(Options, Out, Err);
  }
  if (*Args.Report) {
    return history::HistoryReport(Options, Out, Err);
  }
  if (*Args.Import) {
    return history::HistoryImport(Options, Out, Err);
  }
  return history::HistoryList(Options, Out, Err);
}

}  // namespace solvane::host
