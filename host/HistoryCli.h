#pragma once

// The command line of the service history: `solvane history …`, and --history
// and --no-history on the commands that finish visits.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iosfwd>

#include "history/HistoryCommand.h"

namespace solvane::host {

struct THistoryArgs {
  history::THistoryOptions Options;
  bool Off = false;  // --no-history
  CLI::App* List = nullptr;
  CLI::App* Show = nullptr;
  CLI::App* Report = nullptr;
  CLI::App* Import = nullptr;
  CLI::App* Fleet = nullptr;
  CLI::App* Sync = nullptr;
};

// --history LOCATION, and with OptOut --no-history.
void AddHistoryOption(CLI::App& Command, THistoryArgs& Args, bool OptOut);

// `solvane history` and its commands.
CLI::App* AddHistoryCommand(CLI::App& App, THistoryArgs& Args);

// Runs the history command that was given; its exit status.
int RunHistoryCommand(const THistoryArgs& Args, const std::filesystem::path& Catalogue,
                      std::ostream& Out, std::ostream& Err);

}  // namespace solvane::host
