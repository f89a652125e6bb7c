#include "server/ServeCommand.h"

#include <arpa/inet.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <ostream>
#include <thread>

#include "engine/Outcome.h"
#include "engine/SignalGuard.h"
#include "history/History.h"
#include "server/Station.h"
#include "server/StationServer.h"
#include "server/StationSet.h"

namespace solvane::server {

namespace fs = std::filesystem;

std::string ListenAddressProblem(const std::string& Address) {
  in_addr V4{};
  in6_addr V6{};
  if (inet_pton(AF_INET, Address.c_str(), &V4) == 1 ||
      inet_pton(AF_INET6, Address.c_str(), &V6) == 1) {
    return "";
  }
  return "the station listens on an address written as numbers (127.0.0.1, ::1, 0.0.0.0, "
         "::), not " +
         (Address.empty() ? std::string("an empty one") : "\"" + Address + "\"");
}

bool IsLoopback(const std::string& Address) {
  in_addr V4{};
  in6_addr V6{};
  if (inet_pton(AF_INET, Address.c_str(), &V4) == 1) {
    return (ntohl(V4.s_addr) >> 24) == 127;
  }
  return inet_pton(AF_INET6, Address.c_str(), &V6) == 1 && IN6_IS_ADDR_LOOPBACK(&V6);
}

std::string DefaultStationFolder() {
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  gmtime_r(&Now, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "station-%Y%m%d-%H%M%S", &Utc);
  return Text;
}

namespace {

// The first interrupt, handed from the signal thread to the one that stops the station.
class TStopRequest {
 public:
  void Raise() {
    {
      std::lock_guard G(FMutex);
      FRaised = true;
    }
    FRaisedChanged.notify_all();
  }
  void Await() {
    std::unique_lock L(FMutex);
    FRaisedChanged.wait(L, [&] { return FRaised; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FRaisedChanged;
  bool FRaised = false;
};

// Where the station keeps its visits, as the third line it prints says.
std::string HistoryLine(const std::optional<history::THistoryOptions>& History) {
  if (!History) {
    return "Visits are not kept in the service history (--no-history)";
  }
  try {
    return "Visits are kept in the service history " +
           history::WithoutPassword(history::HistoryLocation(History->Location));
  } catch (const history::EHistoryError& E) {
    return std::string("Visits cannot be kept in the service history: ") + E.what();
  }
}

// The instrument of a station that names none.
constexpr const char* SimulatorName = "simulator";

// Where the instrument's records go: the station's folder, or with several
// instruments a folder of it named after each.
fs::path InstrumentFolder(const fs::path& Folder, const TServeInstrument& Instrument,
                          bool Several) {
  return Several ? Folder / Instrument.Name : Folder;
}

// The instruments the options name: the simulator in this process when they name none.
std::vector<TServeInstrument> InstrumentsOf(const TServeOptions& Options) {
  if (!Options.Instruments.empty()) {
    return Options.Instruments;
  }
  return {{SimulatorName, "the simulated instrument in this process", Options.Bench}};
}

// A station for each instrument, each with its engine thread, built one after
// the other; throws what building one threw (the ones built before end).
class TStations {
 public:
  TStations(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
            const TServeOptions& Options, const fs::path& Folder, std::ostream& Out,
            std::ostream& Err) {
    const auto Instruments = InstrumentsOf(Options);
    std::vector<std::string> Names;
    for (const auto& I : Instruments) {
      Names.push_back(I.Name);
    }
    if (const std::string Problem = NamesProblem(Names); !Problem.empty()) {
      throw engine::EHostError(Problem);
    }
    const bool Several = Instruments.size() > 1;
    for (const auto& I : Instruments) {
      FOwned.push_back(std::make_unique<TStation>(
          Module, Catalogue,
          TStationOptions{I.Bench, InstrumentFolder(Folder, I, Several), Options.Grace,
                          Options.TraceLevel, Options.History, &Out, &Err, Several ? I.Name : ""}));
      FNamed.push_back({I.Name, I.Where, FOwned.back().get()});
    }
  }

  const std::vector<TNamedStation>& Named() const { return FNamed; }

  void Interrupt(int Signal) {
    for (const auto& S : FOwned) {
      S->Interrupt(Signal);
    }
  }
  // Waits for every running check's reset; true when one was cut short.
  bool WaitIdle() {
    bool CutShort = false;
    for (const auto& S : FOwned) {
      S->WaitIdle(std::chrono::hours(24));
      CutShort = S->CutShort() || CutShort;
    }
    return CutShort;
  }

 private:
  std::vector<std::unique_ptr<TStation>> FOwned;
  std::vector<TNamedStation> FNamed;
};

}  // namespace

int RunServe(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
             const TServeOptions& Options, std::ostream& Out, std::ostream& Err) {
  if (const std::string Problem = ListenAddressProblem(Options.Listen); !Problem.empty()) {
    throw engine::EHostError(Problem);
  }
  engine::TInterrupts Interrupts;
  const engine::TSignalGuard Signals(Interrupts);  // before the station starts any thread
  const std::filesystem::path Folder =
      Options.Out.empty() ? std::filesystem::path(DefaultStationFolder()) : Options.Out;
  // The folder is made with the first run: a station nobody used leaves nothing behind.
  TStations Stations(Module, Catalogue, Options, Folder, Out, Err);
  TStationServer Server(TStationSet(Stations.Named()), NewToken());
  Server.Bind(Options.Listen, Options.Port);
  TStopRequest Stop;
  Interrupts.Attach([&](int Signal) {
    Stations.Interrupt(Signal);  // the running checks are ended at once
    Stop.Raise();
  });
  std::jthread Serving([&Server] { Server.Listen(); });
  if (!IsLoopback(Options.Listen)) {
    Err << "Warning: the station listens on " << Options.Listen
        << ", open to the network: anyone who reaches it with the printed address (and its "
           "token) drives the instrument. Use the loopback address (the default) unless the "
           "engineer's browser is on another machine."
        << std::endl;
  }
  Out << "Station: " << Server.Address() << "\n"
      << "Records and reports go to " << std::filesystem::absolute(Folder).string()
      << (Stations.Named().size() > 1 ? ", a folder for each instrument" : "")
      << " (made with the first run)\n"
      << HistoryLine(Options.History) << "\n";
  for (const auto& S : Stations.Named()) {
    Out << "Instrument " << S.Name << ": " << S.Where << "\n";
  }
  Out << std::flush;
  Stop.Await();
  // The checks' resets run to their end before the pages lose the station.
  const bool CutShort = Stations.WaitIdle();
  Server.Stop();
  Serving.join();
  Interrupts.Detach();
  return CutShort ? engine::ExitNoVerdict : engine::ExitPassed;
}

}  // namespace solvane::server
