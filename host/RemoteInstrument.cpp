#include "host/RemoteInstrument.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "engine/HandActions.h"
#include "engine/Instrument.h"
#include "engine/ModuleLoader.h"
#include "engine/SignalGuard.h"
#include "link/AccessToken.h"
#include "link/RemoteInstrument.h"

namespace solvane::host {

namespace {

using engine::EHostError;

// The instrument behind the link, as the bench sees it. The station keeps one
// connection for all its runs, so the bench shares it.
class TLinkedInstrument final : public engine::IBenchInstrument {
 public:
  explicit TLinkedInstrument(std::shared_ptr<TRemoteInstrument> Remote)
      : FRemote(std::move(Remote)) {}

  IInstrumentLink& Link() override { return *FRemote; }

  engine::TRecordLine Account() override {
    const auto Identity = Look().Identity;
    engine::TRecordLine Out = {{"kind", "remote"},
                               {"link", FRemote->Url()},
                               {"description", FRemote->Description()},
                               {"serial_number", Identity.SerialNumber},
                               {"software_version", Identity.SoftwareVersion},
                               {"block_type", Identity.BlockType}};
    if (!FRemote->Notice().empty()) {
      Out["notice"] = FRemote->Notice();
    }
    return Out;
  }

  void Hand(const engine::THandAction& Action, const std::string& Argument) override {
    Action.Perform(Argument, nullptr);  // refuses a bad argument before it travels
    FRemote->Hand(Action.Token, Argument);
  }

  double TakeDelay() override { return FRemote->TakeDelay(); }

  // Called from the run's threads and the front end's alike.
  engine::TInstrumentLook Look() override {
    try {
      const auto Json = engine::TRecordLine::parse(FRemote->Look(), nullptr, false);
      if (Json.is_discarded()) {
        throw EHostError("the instrument at " + FRemote->Url() + " describes itself in no JSON");
      }
      const std::lock_guard G(FMutex);
      FLastSeen = engine::LookFromJson(Json);
      return FLastSeen;
    } catch (const std::exception& E) {
      const std::lock_guard G(FMutex);
      return {{}, FLastSeen.Identity, std::string("not in sight: ") + E.what()};
    }
  }

 private:
  std::shared_ptr<TRemoteInstrument> FRemote;
  std::mutex FMutex;
  engine::TInstrumentLook FLastSeen;  // what the instrument showed when it last could
};

}  // namespace

std::string ClientName(const std::string& Program) {
  char Host[256] = {};
  gethostname(Host, sizeof Host - 1);
  return Program + " on " + Host + " (process " + std::to_string(getpid()) + ")";
}

std::string ReadToken(const TInstrumentChoice& Choice) {
  try {
    return ReadTokenFile(Choice.TokenFile.string());
  } catch (const std::exception& E) {
    throw EHostError(std::string("no access token for the instrument: ") + E.what() + " (" +
                     Choice.TokenFileNamedBy + " names the file the instrument wrote)");
  }
}

std::filesystem::path DefaultTokenFile() {
  const char* State = std::getenv("XDG_STATE_HOME");
  const char* Home = std::getenv("HOME");
  const std::filesystem::path Base = State && *State ? std::filesystem::path(State)
                                     : Home && *Home ? std::filesystem::path(Home) / ".local/state"
                                                     : std::filesystem::path("/tmp");
  return Base / "solvane" / "instrument-token";
}

void ConnectBench(engine::TBenchOptions& Bench, const TInstrumentChoice& Choice,
                  bool TimeScaleGiven) {
  if (Bench.TimeScale.Max) {
    throw EHostError(
        "--time-scale max is virtual time, which only the simulator in this process can share: "
        "with --instrument give a factor the instrument runs at, or none to take its own");
  }
  if (Bench.ScenarioFile || Bench.Seed) {
    throw EHostError(
        "--scenario and --seed set up the simulator in this process: give them to the "
        "instrument at " +
        Choice.Url + " when it starts");
  }
  TRemoteOptions Options;
  Options.Token = ReadToken(Choice);
  Options.TokenFrom = Choice.TokenFile.string() + " (" + Choice.TokenFileNamedBy + ")";
  Options.TimeScale = TimeScaleGiven ? Bench.TimeScale.Factor : 0;
  Options.ClientName = ClientName();
  std::shared_ptr<TRemoteInstrument> Remote;
  try {
    const engine::TSignalsHeld Held;  // the link's threads start now, before the run's guard
    Remote = TRemoteInstrument::Connect(Choice.Url, std::move(Options));
  } catch (const std::exception& E) {
    throw EHostError(E.what());
  }
  if (!Remote->Notice().empty()) {
    std::cerr << "solvane: the instrument at " << Choice.Url << " says: " << Remote->Notice()
              << std::endl;
  }
  Bench.TimeScale = {Remote->TimeScale(), false};
  Bench.Instrument = [Remote](IClock&) { return std::make_unique<TLinkedInstrument>(Remote); };
}

}  // namespace solvane::host
