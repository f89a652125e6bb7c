#include "host/HistoryCli.h"

#include "history/Fleet.h"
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

namespace {

CLI::App* AddFleetCommand(CLI::App& History, history::TFleetOptions& Fleet) {
  auto* Command = History.add_subcommand(
      "fleet",
      "Every instrument, by what is due first: a failed last visit, then the figure "
      "that reaches its limit soonest");
  Command->add_option("--customer", Fleet.Customer, "Only the instruments of this customer")
      ->option_text("NAME");
  Command->add_option("--site", Fleet.Site, "Only the instruments at this site")
      ->option_text("NAME");
  Command
      ->add_option("--due-within", Fleet.DueWithin,
                   "Only the instruments due within N months: a failed last visit, or a figure "
                   "forecast to reach its limit by then")
      ->option_text("N")
      ->check(CLI::Range(0, 1200));
  auto* All = Command->add_flag("--all", Fleet.All, "Every instrument, not only the first page");
  Command
      ->add_option(
          "--limit", Fleet.Limit,
          "The first N instruments (default: " + std::to_string(history::FleetPageSize) + ")")
      ->option_text("N")
      ->check(CLI::Range(1, 1000000))
      ->excludes(All);
  auto* Html = Command->add_flag(
      "--html", Fleet.Html,
      "Write the fleet as an HTML page, each instrument's trend report beside it");
  Command->add_option("-o,--output", Fleet.Output, "The HTML file (default: fleet.html)")
      ->option_text("FILE")
      ->needs(Html);
  return Command;
}

}  // namespace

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
  Args.Fleet = AddFleetCommand(*Command, Args.Options.Fleet);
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
  for (auto* Sub : {Args.List, Args.Show, Args.Report, Args.Import, Args.Fleet, Args.Sync}) {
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
  if (*Args.Fleet) {
    return history::HistoryFleet(Options, Out, Err);
  }
  if (*Args.Sync) {
    return history::HistorySync(Options, Out, Err);
  }
  return history::HistoryList(Options, Out, Err);
}

}  // namespace solvane::host
