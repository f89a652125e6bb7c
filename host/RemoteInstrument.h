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

#include "engine/Bench.h"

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

}  // namespace solvane::host
