#include "host/HistoryCli.h"

#include "history/SyncCommand.h"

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
  Args.Sync = Command->add_subcommand(
      "sync", "Bring this history and another store to hold the same visits");
  Args.Sync
      ->add_option("--to", Args.Options.SyncTo,
                   "Keep in this store every visit of this history it lacks")
      ->option_text("LOCATION");
  Args.Sync
      ->add_option("--from", Args.Options.SyncFrom,
                   "Keep in this history every visit of this store it lacks")
      ->option_text("LOCATION");
  Args.Sync->footer(
      "Without --to or --from: both ways with the store SOLVANE_HISTORY_SYNC names, else the "
      "history-sync line of ~/.config/solvane/solvane.conf. A visit is known by its key; one "
      "kept differently on the two sides is named and left as it is.");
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
  for (auto* Sub : {Args.List, Args.Show, Args.Report, Args.Import, Args.Sync}) {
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
  if (*Args.Sync) {
    return history::HistorySync(Options, Out, Err);
  }
  return history::HistoryList(Options, Out, Err);
}

}  // namespace solvane::host
