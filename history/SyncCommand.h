#pragma once

// `solvane history sync`, and the sync after a visit is kept: the store here
// (--history, else SOLVANE_HISTORY, else the user's own file) and another one,
// the organisation's store, brought to hold the same visits.
//
// The store visits go to after each is kept is named by SOLVANE_HISTORY_SYNC,
// else by a line `history-sync = LOCATION` in the user's settings file,
// $XDG_CONFIG_HOME/solvane/solvane.conf (else ~/.config/solvane/solvane.conf).
//
// What this history knows the other store holds (the keys it held at the last
// sync with it) is noted beside the default store, in a folder "synced", so
// that the visits waiting to be synced can be counted when the other store
// cannot be reached.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryCommand.h"

namespace solvane::history {

class IHistoryStore;

inline constexpr const char* SyncVariable = "SOLVANE_HISTORY_SYNC";
inline constexpr const char* SyncSetting = "history-sync";
// The status of a sync that found a visit kept differently on the two sides.
inline constexpr int SyncConflictExit = 1;

// The user's settings file; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::filesystem::path SettingsFile();

// The store to sync to after a visit: $SOLVANE_HISTORY_SYNC, else the settings
// file's history-sync; none when neither names one. A line of the file that is
// no setting of ours throws EHistoryError naming the file and the line.
std::optional<std::string> SyncTarget();

// `solvane history sync [--to LOCATION] [--from LOCATION]`: without either,
// both ways with the store SyncTarget names. 0 when every visit asked for was
// moved or there already; SyncConflictExit when a visit differs on the two
// sides (the others were moved); HistoryErrorExit when a store failed.
int HistorySync(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err);

// After the visit Key was kept in Here: syncs Here to SyncTarget's store, when one is
// named. What came of it, as lines for the engineer (none without a target);
// never an exception: a store that cannot be reached leaves the visit waiting,
// and the lines say how many wait and the command that syncs them.
std::vector<std::string> SyncAfterKeeping(const THistoryOptions& Options, IHistoryStore& Here,
                                          const std::string& Key);

}  // namespace solvane::history
