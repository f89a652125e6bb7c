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

namespace solvane::server {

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
  TStation Station(
      Module, Catalogue,
      {Options.Bench, Folder, Options.Grace, Options.TraceLevel, Options.History, &Out, &Err});
  TStationServer Server(Station, NewToken());
  Server.Bind(Options.Listen, Options.Port);
  TStopRequest Stop;
  Interrupts.Attach([&](int Signal) {
    Station.Interrupt(Signal);  // the running check is ended at once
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
      << " (made with the first run)\n"
      << HistoryLine(Options.History) << std::endl;
  Stop.Await();
  // The check's reset runs to its end before the pages lose the station.
  Station.WaitIdle(std::chrono::hours(24));
  Server.Stop();
  Serving.join();
  Interrupts.Detach();
  return Station.CutShort() ? engine::ExitNoVerdict : engine::ExitPassed;
}

}  // namespace solvane::server
