#include "server/ServeCommand.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <ostream>
#include <thread>

#include "engine/SignalGuard.h"
#include "server/Station.h"
#include "server/StationServer.h"

namespace solvane::server {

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

}  // namespace

int RunServe(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
             const TServeOptions& Options, std::ostream& Out) {
  engine::TInterrupts Interrupts;
  const engine::TSignalGuard Signals(Interrupts);  // before the station starts any thread
  const std::filesystem::path Folder =
      Options.Out.empty() ? std::filesystem::path(DefaultStationFolder()) : Options.Out;
  // The folder is made with the first run: a station nobody used leaves nothing behind.
  TStation Station(Module, Catalogue, {Options.Bench, Folder, Options.Grace, Options.TraceLevel});
  TStationServer Server(Station, NewToken());
  Server.Bind(Options.Listen, Options.Port);
  TStopRequest Stop;
  Interrupts.Attach([&](int Signal) {
    Station.Interrupt(Signal);  // the running check is ended at once
    Stop.Raise();
  });
  std::jthread Serving([&Server] { Server.Listen(); });
  Out << "Station: " << Server.Address() << "\n"
      << "Records and reports go to " << std::filesystem::absolute(Folder).string()
      << " (made with the first run)" << std::endl;
  Stop.Await();
  // The check's reset runs to its end before the pages lose the station.
  Station.WaitIdle(std::chrono::hours(24));
  Server.Stop();
  Serving.join();
  Interrupts.Detach();
  return 0;
}

}  // namespace solvane::server
