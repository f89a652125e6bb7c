#include "history/HistoryCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "engine/OutcomeWords.h"
#include "history/Fleet.h"
#include "history/FleetReport.h"
#include "history/HistoryText.h"
#include "history/SyncCommand.h"
#include "history/TrendReport.h"
#include "history/VisitEntry.h"
#include "platform/jobs/TerminalText.h"

namespace fs = std::filesystem;

namespace solvane::history {

namespace {

// What a command makes of a store that is not there yet: an error, or (for a
// command that lists what it holds) a store that holds nothing, which is said
// on Out.
enum class TNoStore { Error, HoldsNothing };

// Runs Action on the store, opened as Access says; an error of the store or an
// input is said on Err.
template <class TAction>
int WithStore(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err,
              TStoreAccess Access, TNoStore NoStore, TAction Action) {
  try {
    const auto Store = OpenHistory(HistoryLocation(Options.Location), Access);
    return Action(*Store);
  } catch (const EHistoryNoStore& E) {
    if (NoStore == TNoStore::HoldsNothing) {
      Out << E.what() << "\n";
      return 0;
    }
    Err << "solvane: " << E.what() << "\n";
    return HistoryErrorExit;
  } catch (const EHistoryError& E) {
    Err << "solvane: " << E.what() << "\n";
    return HistoryErrorExit;
  }
}

// "kept" or "known already", for the visit of Entry in Store.
std::string Kept(IHistoryStore& Store, const TVisitEntry& Entry) {
  const bool New = Store.Record(Entry);
  return std::string(New ? "kept" : "known already") + " (" + Entry.Serial + ", " + Entry.Date +
         ", " + std::to_string(Entry.Checks.size()) + " checks" +
         (Entry.Outcome == OutcomeWord::Incomplete ? ", cut short" : "") + ")";
}

// Text as one word of a shell command: quoted where the shell would read more
// into it.
std::string ShellWord(const std::string& Text) {
  const bool Plain = !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) ||
           std::string_view("_./:@=,+-").find(C) != std::string_view::npos;
  });
  if (Plain) {
    return Text;
  }
  std::string Quoted = "'";
  for (const char C : Text) {
    Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  }
  return Quoted + "'";
}

// The import command for Run, with the store named as it was given.
std::string ImportLater(const THistoryOptions& Options, const fs::path& Run) {
  return LaterCommand("solvane history import " + ShellWord(Run.string()),
                      {{"--history", Options.Location}});
}

TFleetQuery FleetQueryOf(const TFleetOptions& F) {
  TFleetQuery Q{F.Customer, F.Site, std::nullopt, std::nullopt};
  if (F.DueWithin) {
    Q.DueBy = DayMonthsAfter(F.Today.empty() ? TodayUtc() : F.Today, *F.DueWithin);
  }
  if (!F.All) {
    Q.Limit = F.Limit.value_or(FleetPageSize);
  }
  return Q;
}

// The fleet's page, and beside it the trend report of each instrument it links.
std::string WriteFleetPage(IHistoryStore& Store, const TFleetPage& Page, const TFleetQuery& Query,
                           const fs::path& File) {
  std::size_t Reports = 0;
  for (const auto& E : Page.Instruments) {
    if (const auto Name = TrendReportBeside(E.Serial)) {
      WriteTrendReport(ReadInstrumentHistory(Store, E.Serial), File.parent_path() / *Name);
      ++Reports;
    }
  }
  WriteFleetReport(Page, Query, {TrendReportBeside, ""}, File);
  std::string Said = "Fleet page written to " + File.string();
  if (Reports == 1) {
    Said += ", with the trend report of its instrument beside it";
  } else if (Reports > 1) {
    Said += ", with the trend report of each of its " + std::to_string(Reports) +
            " instruments beside it (history-SERIAL.html)";
  }
  return Said;
}

}  // namespace

std::string HistoryLocation(const std::optional<std::string>& Given) {
  if (Given && !Given->empty()) {
    return *Given;
  }
  if (const char* Named = std::getenv(HistoryVariable); Named != nullptr && *Named != '\0') {
    return Named;
  }
  return DefaultHistoryFile().string();
}

std::string LaterCommand(
    std::string Command,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& Locations) {
  bool PasswordLeftOut = false;
  for (const auto& [Option, Location] : Locations) {
    if (Location) {
      const std::string Shown = WithoutPassword(*Location);
      Command += " " + Option + " " + ShellWord(Shown);
      PasswordLeftOut = PasswordLeftOut || Shown != *Location;
    }
  }
  if (PasswordLeftOut) {
    Command += "\n  (its password is left out here: give it with PGPASSWORD or ~/.pgpass)";
  }
  return Command;
}

int HistoryList(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err) {
  return WithStore(Options, Out, Err, TStoreAccess::Read, TNoStore::HoldsNothing,
                   [&](IHistoryStore& Store) {
                     const auto Instruments = Store.Instruments();
                     Out << (Instruments.empty() ? NothingKeptYet(Store.Where()) + "\n"
                                                 : Printable(InstrumentsText(Instruments)));
                     return 0;
                   });
}

int HistoryShow(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err) {
  return WithStore(Options, Out, Err, TStoreAccess::Read, TNoStore::Error,
                   [&](IHistoryStore& Store) {
                     Out << Printable(ShowText(Store, Options.Serial));
                     return 0;
                   });
}

int HistoryReport(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err) {
  return WithStore(Options, Out, Err, TStoreAccess::Read, TNoStore::Error,
                   [&](IHistoryStore& Store) {
                     WriteTrendReport(ReadInstrumentHistory(Store, Options.Serial), Options.Output);
                     Out << "Trend report written to " << Options.Output.string() << "\n";
                     return 0;
                   });
}

int HistoryFleet(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err) {
  return WithStore(
      Options, Out, Err, TStoreAccess::Read, TNoStore::HoldsNothing, [&](IHistoryStore& Store) {
        const TFleetQuery Query = FleetQueryOf(Options.Fleet);
        const TFleetPage Page = Store.Fleet(Query);
        if (Options.Fleet.Html) {
          Out << Printable(WriteFleetPage(Store, Page, Query, Options.Fleet.Output)) << "\n";
          return 0;
        }
        const bool Filtered = Query.Customer || Query.Site || Query.DueBy;
        Out << (Page.Instruments.empty() && !Filtered ? NothingKeptYet(Store.Where()) + "\n"
                                                      : Printable(FleetText(Page)));
        return 0;
      });
}

int HistoryImport(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err) {
  return WithStore(Options, Out, Err, TStoreAccess::Keep, TNoStore::Error,
                   [&](IHistoryStore& Store) {
                     const auto Labels = report::ReadFieldLabels(Options.Catalogue);
                     int Failed = 0;
                     for (const auto& Run : RunsUnder(Options.Inputs)) {
                       try {
                         // Kept before anything is written: a line on the output is whole or not
                         // there.
                         const std::string Said = Kept(Store, VisitFromRun(Run, Labels));
                         Out << Printable(Run.string() + ": " + Said) << "\n";
                       } catch (const EHistoryError& E) {
                         Err << "solvane: " << Printable(E.what()) << "\n";
                         ++Failed;
                       }
                     }
                     return Failed == 0 ? 0 : HistoryErrorExit;
                   });
}

TKeptVisit KeepVisit(const THistoryOptions& Options, const fs::path& Run) {
  try {
    const auto Store = OpenHistory(HistoryLocation(Options.Location));
    const TVisitEntry Entry = VisitFromRun(Run, report::ReadFieldLabels(Options.Catalogue));
    const std::string Said = Kept(*Store, Entry) + " in " + Store->Where();
    return {Entry.Serial, Said, SyncAfterKeeping(Options, *Store, Entry.Key)};
  } catch (const EHistoryTimedOut& E) {
    return {
        std::nullopt,
        std::string("the history did not answer in time, so this visit was not kept: ") + E.what(),
        {"The visit stays in its folder, complete: " + Run.string(),
         "Keep it once the store answers again with: " + ImportLater(Options, Run)}};
  } catch (const EHistoryError& E) {
    return {std::nullopt,
            std::string("the history could not keep this visit: ") + E.what(),
            {"The visit folder is complete: " + Run.string(),
             "Keep it later with: " + ImportLater(Options, Run)}};
  }
}

std::string TKeptVisit::Text() const {
  std::string Out = Serial ? "History: " + Said : Said;
  for (const auto& Line : Then) {
    Out += "\n  " + Line;
  }
  return Out;
}

std::optional<std::string> KeepInHistory(const THistoryOptions& Options, const fs::path& Run,
                                         std::ostream& Out, std::ostream& Err) {
  const TKeptVisit Kept = KeepVisit(Options, Run);
  if (Kept.Serial) {
    Out << Printable(Kept.Text()) << "\n";
  } else {
    Err << "solvane: " << Printable(Kept.Text()) << "\n";
  }
  return Kept.Serial;
}

}  // namespace solvane::history
