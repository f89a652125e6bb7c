#pragma once

// `solvane history list | show SERIAL | report SERIAL -o FILE | fleet | import RUN…`, and
// keeping a finished visit in the history. The store is the one --history names,
// else the one SOLVANE_HISTORY names, else the user's own SQLite file.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace solvane::history {

inline constexpr const char* HistoryVariable = "SOLVANE_HISTORY";
// The program's status when the store or an input cannot be read or written.
inline constexpr int HistoryErrorExit = 3;

// `history fleet`: which instruments, how many, and the page instead of text.
struct TFleetOptions {
  std::optional<std::string> Customer;  // --customer
  std::optional<std::string> Site;      // --site
  std::optional<int> DueWithin;         // --due-within N: months from today
  std::optional<std::size_t> Limit;     // --limit N; FleetPageSize unless All
  bool All = false;                     // --all
  bool Html = false;                    // --html
  std::filesystem::path Output = "fleet.html";
  std::string Today;  // "2026-12-14" the months count from; empty: today (UTC)
};

struct THistoryOptions {
  std::optional<std::string> Location;            // --history
  std::filesystem::path Catalogue;                // labels of the display fields; may be missing
  std::string Serial;                             // show, report
  std::filesystem::path Output = "history.html";  // report
  std::vector<std::filesystem::path> Inputs;      // import: visit folders, records, folders of them
  TFleetOptions Fleet;                            // fleet
  std::optional<std::string> SyncTo;              // sync --to
  std::optional<std::string> SyncFrom;            // sync --from
};

// The store to open: Given, else $SOLVANE_HISTORY, else the default file.
std::string HistoryLocation(const std::optional<std::string>& Given);

// A store named on a command line to be typed later: Command, then each
// option given with its location as one word of the shell, a password left
// out (and the engineer told how to give it).
std::string LaterCommand(
    std::string Command,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& Locations);

int HistoryList(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
int HistoryShow(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
int HistoryReport(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
// The fleet by what is due first, as text or (--html) as a page with each
// instrument's trend report beside it.
int HistoryFleet(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
// Every run under the inputs; one already kept changes nothing. 0 when every run
// was kept or known already.
int HistoryImport(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);

// What keeping a finished visit (or run) in the history came to.
struct TKeptVisit {
  // The instrument's serial when the history holds the visit.
  std::optional<std::string> Serial;
  // In a sentence: "kept (…) in STORE", or why it was not kept. A store that
  // did not answer in time (locked or busy) is named as such.
  std::string Said;
  // When it was not kept: that the folder is complete, and the command that
  // keeps it later. When it was kept and a store to sync to is named: what
  // the sync came to.
  std::vector<std::string> Then;

  // As the engineer reads it: "History: kept (…) in STORE", or Said and Then a
  // line each.
  std::string Text() const;
};

TKeptVisit KeepVisit(const THistoryOptions& Options, const std::filesystem::path& Run);

// KeepVisit at the terminal: what was kept on Out ("History: …"), why not and
// what to do on Err. The instrument's serial when the history holds it.
std::optional<std::string> KeepInHistory(const THistoryOptions& Options,
                                         const std::filesystem::path& Run, std::ostream& Out,
                                         std::ostream& Err);

}  // namespace solvane::history
