#pragma once

// `solvane serve`: the service station in a browser. Starts the station on the
// loopback address (another only when asked), prints the address a browser
// opens, with a fresh access token in it, and serves until Ctrl-C or SIGTERM,
// which end the running checks (ResetCheck runs) before the server stops. One
// server and one token serve every instrument; each has a station of its own.

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "history/HistoryCommand.h"

namespace solvane::server {

// One instrument of the station: its name, where it is (for the list of
// instruments; never a token) and the bench that drives it.
struct TServeInstrument {
  std::string Name;
  std::string Where;
  engine::TBenchOptions Bench;
};

struct TServeOptions {
  std::string Listen = "127.0.0.1";
  int Port = 0;  // 0: a free one
  // How long a run goes on while no page watches it, in real time.
  std::chrono::milliseconds Grace{30000};
  std::filesystem::path Out;  // empty: station-<date>-<time> in the working folder
  int TraceLevel = 0;
  // The station's instruments; none: one, on Bench. With several, each keeps
  // its records in a folder of Out named after it.
  std::vector<TServeInstrument> Instruments;
  engine::TBenchOptions Bench;
  // Where each finished visit is kept; none: --no-history.
  std::optional<history::THistoryOptions> History{};
};

// Why Address cannot be listened on (empty when it can): the station listens
// on an address written as numbers, IPv4 or IPv6, never a name.
std::string ListenAddressProblem(const std::string& Address);

// The address is a loopback one: only this machine reaches the station.
bool IsLoopback(const std::string& Address);

// "station-20261213-091500", for now.
std::string DefaultStationFolder();

// Serves until interrupted; returns the program's exit status: 0, or 2 when
// the interrupt cut a run short (it has no verdict to sign). Warnings go to Err.
int RunServe(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
             const TServeOptions& Options, std::ostream& Out, std::ostream& Err);

}  // namespace solvane::server
