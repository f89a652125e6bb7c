#pragma once

// An instrument in another process, reached over the instrument link's network
// contract: `--instrument URL` for run, visit and serve, and the simulated
// instrument served by `solvane instrument serve`.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"

namespace solvane::host {

// Where the access token lies when no file is named: the same place for the
// instrument and its clients on one machine.
std::filesystem::path DefaultTokenFile();

inline constexpr std::string_view TokenFileOption = "--token-file";

struct TInstrumentChoice {
  std::string Url;  // "grpc://HOST:PORT"
  std::filesystem::path TokenFile = DefaultTokenFile();
  // The option that names TokenFile, for the hint when it cannot be read.
  std::string TokenFileNamedBy{TokenFileOption};
};

// Who drives, as a second client is told: "solvane on bench-3 (process 4711)".
std::string ClientName(const std::string& Program = "solvane");

// The token in Choice's file; throws EHostError saying why it cannot be had and
// which option names the file.
std::string ReadToken(const TInstrumentChoice& Choice);

// Connects the bench to the instrument at Choice.Url: the bench then drives it
// instead of the simulator in process, on the instrument's time scale. A time
// scale asked for must be the instrument's; virtual time ("max") cannot cross a
// process boundary. Throws EHostError with what went wrong.
void ConnectBench(engine::TBenchOptions& Bench, const TInstrumentChoice& Choice,
                  bool TimeScaleGiven);

struct TInstrumentServeOptions {
  std::string Address = "127.0.0.1:0";
  std::filesystem::path TokenFile = DefaultTokenFile();
  std::optional<std::filesystem::path> ScenarioFile;
  std::optional<std::uint64_t> Seed;
  engine::TTimeScale TimeScale;
};

// `solvane instrument serve`: serves the simulated instrument until SIGINT or
// SIGTERM; the exit status.
int ServeInstrument(const TInstrumentServeOptions& Options, std::ostream& Out, std::ostream& Err);

struct TInstrumentVerifyOptions {
  TInstrumentChoice Instrument;
  bool Json = false;  // the result as JSON on the output instead of lines
  bool Yes = false;   // go on without asking
  // How the driver is restarted: a program and its arguments, run without a
  // shell; empty: the restart is not tried.
  std::vector<std::string> Restart;
};

// Exit statuses of `solvane instrument verify` besides 0 (every promise tried
// was kept): a promise broken, or no promise could be tried (the driver
// unreachable, no token, not confirmed).
inline constexpr int VerifyBroken = 1;
inline constexpr int VerifyNotRun = 3;

// `solvane instrument verify URL`: the conformance run of the driver at the URL,
// what the checks send learnt from a dry run of the module's checks on the
// simulator (Data: the program's data folder). Asks on In before it commands
// the instrument unless Options.Yes; returns the exit status.
int VerifyInstrument(const TInstrumentVerifyOptions& Options, const engine::TLoadedModule& Module,
                     const engine::TCatalogue& Catalogue, const std::filesystem::path& Data,
                     std::istream& In, std::ostream& Out, std::ostream& Err);

}  // namespace solvane::host
