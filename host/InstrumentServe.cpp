// `solvane instrument serve`: the simulated instrument as a process of its own,
// behind the instrument link's network contract.

#include <mutex>
#include <ostream>

#include "engine/HandActions.h"
#include "engine/Instrument.h"
#include "engine/ModuleLoader.h"
#include "engine/SignalGuard.h"
#include "host/RemoteInstrument.h"
#include "link/AccessToken.h"
#include "link/Address.h"
#include "link/ConnectionGate.h"
#include "link/InstrumentServer.h"
#include "server/ServeCommand.h"

namespace solvane::host {

namespace {

using engine::EHostError;

std::string Describe(const TInstrumentServeOptions& Options, std::uint64_t Seed) {
  return "simulated instrument" +
         (Options.ScenarioFile ? ", scenario " + Options.ScenarioFile->filename().string()
                               : std::string()) +
         ", seed " + std::to_string(Seed);
}

// The token the clients know: kept across restarts of the instrument, so a
// client that lost it mid-run finds it again.
std::string Token(const std::filesystem::path& File, std::ostream& Out) {
  if (std::filesystem::exists(File)) {
    return ReadTokenFile(File.string());
  }
  const std::string Made = NewToken();
  if (File.has_parent_path()) {
    std::filesystem::create_directories(File.parent_path());
  }
  WriteTokenFile(File.string(), Made);
  Out << "A new access token is in " << File.string() << "\n";
  return Made;
}

void HandBy(engine::TEmbeddedInstrument& Instrument, const std::string& Token,
            const std::string& Argument) {
  for (const auto& Action : engine::HandActions()) {
    if (Action.Token == Token) {
      Instrument.Hand(Action, Argument);
      return;
    }
  }
  throw std::invalid_argument("no hand action \"" + Token + "\"");
}

// The link carries no encryption of its own; a local socket never leaves the
// machine, and only its owner may connect to it.
void WarnBeyondLoopback(const std::string& Address, std::ostream& Err) {
  if (wire::IsLocalSocket(Address)) {
    return;
  }
  const std::string Host = Address.substr(0, Address.rfind(':'));
  if (!server::IsLoopback(Host.starts_with('[') ? Host.substr(1, Host.size() - 2) : Host)) {
    Err << "Warning: the instrument listens on " << Address
        << ", open to the network, and the link carries no encryption: its commands and the "
           "access token travel in the clear. Beyond this machine, put it behind a TLS tunnel "
           "or a VPN."
        << std::endl;
  }
}

}  // namespace

int ServeInstrument(const TInstrumentServeOptions& Options, std::ostream& Out, std::ostream& Err) {
  if (Options.TimeScale.Max) {
    Err << "solvane: an instrument of its own runs on real time, scaled: --time-scale max (virtual "
           "time) needs the simulator in the same process as the checks\n";
    return engine::ExitError;
  }
  engine::TInterrupts Interrupts;
  const engine::TSignalGuard Signals(Interrupts);  // before the server starts any thread
  // The server holds as many connections as its open files allow.
  RaiseOpenFileLimit();
  const auto Clock = engine::MakeRealTimeClock(Options.TimeScale);
  engine::TEmbeddedInstrument Instrument(*Clock, Options.Seed, Options.ScenarioFile);
  const std::string Description = Describe(Options, Instrument.Sim().Seed());
  TServedInstrument Served{Instrument.Link(),
                           Options.TimeScale.Factor,
                           Description,
                           [&Instrument](const std::string& Token, const std::string& Argument) {
                             HandBy(Instrument, Token, Argument);
                           },
                           [&Instrument] { return engine::LookToJson(Instrument.Look()).dump(); },
                           [&Instrument] { return Instrument.Sim().BringToRest(); }};
  std::mutex LogMutex;
  const auto Log = [&Out, &LogMutex](const std::string& Line) {
    const std::lock_guard G(LogMutex);
    Out << Line << std::endl;
  };
  TInstrumentServer Server(std::move(Served),
                           {Options.Address, Token(Options.TokenFile, Out), Log});
  WarnBeyondLoopback(Options.Address, Err);
  Out << "The " << Description << ", at time scale " << Options.TimeScale.Factor << "\n"
      << "Clients connect with: --instrument " << wire::ClientUrl(Server.Address()) << "\n"
      << "Access token in " << Options.TokenFile.string() << ". Ctrl-C ends.\n"
      << std::flush;
  Interrupts.Attach([&Server](int) { Server.Shutdown(); });
  Server.Wait();
  Interrupts.Detach();
  Out << "The instrument stopped serving.\n";
  return 0;
}

}  // namespace solvane::host
