#pragma once

// `solvane history list | show SERIAL | report SERIAL -o FILE | import RUN…`, and
// keeping a finished visit in the history. The store is the one --history names,
// else the one SOLVANE_HISTORY names, else the user's own SQLite file.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace solvane::history {

inline constexpr const char* HistoryVariable = "SOLVANE_HISTORY";
// The program's status when the store or an input cannot be read or written.
inline constexpr int HistoryErrorExit = 3;

struct THistoryOptions {
  std::optional<std::string> Location;            // --history
  std::filesystem::path Catalogue;                // labels of the display fields; may be missing
  std::string Serial;                             // show, report
  std::filesystem::path Output = "history.html";  // report
  std::vector<std::filesystem::path> Inputs;      // import: visit folders, records, folders of them
};

// The store to open: Given, else $SOLVANE_HISTORY, else the default file.
std::string HistoryLocation(const std::optional<std::string>& Given);

int HistoryList(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
int HistoryShow(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
int HistoryReport(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);
// Every run under the inputs; one already kept changes nothing. 0 when every run
// was kept or known already.
int HistoryImport(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);

// Keeps a finished visit (or run) in the history. When the store cannot take
// it, says so on Err with the command that keeps it later: the visit folder is
// complete either way. A store that did not answer in time (locked or busy)
// is named as such. The instrument's serial when the history holds it.
std::optional<std::string> KeepInHistory(const THistoryOptions& Options,
                                         const std::filesystem::path& Run, std::ostream& Out,
                                         std::ostream& Err);

}  // namespace solvane::history
