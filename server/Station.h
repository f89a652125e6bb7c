#pragma once

// The station: one simulated instrument for the server's life, owned by one
// engine thread that runs the queued runs and visits one at a time. The HTTP
// threads only ask: they post a run, an input, a change of driver, and read the
// station object and the event hub.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "engine/RunEngine.h"
#include "engine/SignalGuard.h"
#include "engine/Visit.h"
#include "engine/VisitPlan.h"
#include "history/HistoryCommand.h"
#include "server/DriveKeeper.h"
#include "server/EventHub.h"
#include "server/PageSource.h"
#include "server/SerialWorker.h"
#include "server/StationBoard.h"

namespace solvane::server {

inline constexpr const char* AbsentReason = "no engineer at the station page";
// The query parameter that names the instrument a request is about.
inline constexpr const char* InstrumentParam = "instrument";

struct TStationOptions {
  engine::TBenchOptions Bench;
  std::filesystem::path Out;  // run folders go here
  std::chrono::milliseconds Grace{30000};
  int TraceLevel = 0;  // the page's first trace filter
  // Where each finished visit is kept; none: the station keeps none.
  std::optional<history::THistoryOptions> History{};
  // The station's terminal: what the history says of each visit it keeps. None: silent.
  std::ostream* Log = nullptr;
  std::ostream* ErrorLog = nullptr;
  // The instrument's name when the station serves several: the addresses of
  // its files then name it. Empty: the station's only instrument.
  std::string Instrument{};
};

// An answer to the page: status and JSON body.
struct TReply {
  int Status = 200;
  TJson Body = TJson::object();
};
TReply ErrorReply(int Status, const std::string& Text);

// A check number as the page sent it, when it is a whole number an int holds.
std::optional<int> CheckNumber(const TJson& Value);

// A visit plan the page sent as an object, read as a plan file is.
engine::TVisitPlan PlanFromPage(const TJson& Plan);

// The page's id, when it sent one that is fit to keep.
using TPageId = std::optional<std::string>;

class TStation {
 public:
  // Builds the bench on the engine thread; throws what building it threw.
  TStation(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
           TStationOptions Options);
  // Ends the run in progress and waits for its reset, then for the visits
  // still being kept in the history (each bounded by the store's time-outs).
  ~TStation();
  TStation(const TStation&) = delete;
  TStation& operator=(const TStation&) = delete;

  TJson CatalogueJson() const;
  TReply StartCheck(const TJson& Body, const TPageId& Page);
  TReply StartVisit(const TJson& Body, const TPageId& Page);
  TReply Input(const TJson& Body, const TPageId& Page);
  TReply Drive(const TPageId& Page);
  TJson State(const TPageId& Page) const;
  // The instrument's state in a word and what runs, and whether a page drives it.
  TJson Summary() const;
  // A record, a visit file or a report of this station's runs, by its address
  // parts; none for anything else.
  std::optional<std::filesystem::path> File(const std::string& Run, const std::string& Name) const;

  TEventHub& Hub() { return FHub; }
  TDriveKeeper& Keeper() { return *FKeeper; }
  // The service history the station keeps its visits in; none when it keeps none.
  const std::optional<history::THistoryOptions>& History() const { return FOptions.History; }
  // The run id of the last visit the station kept in the history; 0 for none yet.
  int LastKept() const;

  // Ends the run in progress for Signal; no run starts after it.
  void Interrupt(int Signal);
  // An interrupt came while a run was going or queued: it was cut short.
  bool CutShort() const;
  // Blocks until no run is going (or the time-out passes); true when idle.
  bool WaitIdle(std::chrono::milliseconds Timeout);

 private:
  class TRunScope;
  class TVisitFrontEnd;
  class TCheckFrontEnd;
  TReply Begin(const TPageId& Page, std::function<void(int Id)> Job);
  void Post(std::function<void()> Job);
  void Serve(std::stop_token Stop, std::promise<void>& Ready);
  void RunCheck(int Id, const engine::TCheckChoice& Check);
  void RunVisit(int Id, const std::string& PlanName, std::vector<engine::TVisitEntry> Checks);
  void Finish(const std::filesystem::path& Folder, const std::function<void(TBoardRun&)>& Ending);
  void KeepVisit(int Id, const std::filesystem::path& Folder);
  void ShowKept(int Id, TJson Kept);
  bool MayDrive(const TPageId& Page);
  void Listen(engine::TInterrupts* Interrupts);
  void EndForAbsence();
  // No run starts from now on; one only queued is dropped. With the lock held.
  void StopRuns();
  std::vector<std::string> PlanNames() const;
  std::filesystem::path RunFolder(int Id) const;
  std::string FileAddress(int Id, const std::string& Name) const;
  std::string OfThisInstrument(const std::string& Address) const;
  TReply HandAction(const engine::TAnswer& Input);

  const engine::TLoadedModule& FModule;
  const engine::TCatalogue& FCatalogue;
  const TStationOptions FOptions;
  TEventHub FHub;
  TStationBoard FBoard;
  TPageSource FSource;
  std::unique_ptr<TDriveKeeper> FKeeper;

  mutable std::mutex FMutex;  // guards what follows
  std::condition_variable_any FChanged;
  std::deque<std::function<void()>> FJobs;
  bool FBusy = false;  // a run is queued or going
  bool FStopping = false;
  int FRuns = 0;
  engine::TInterrupts* FListening = nullptr;  // the run in progress's
  engine::TServiceBench* FBench = nullptr;    // lives on the engine thread
  std::optional<int> FStopSignal;
  bool FCutShort = false;
  int FLastKept = 0;

  // Keeps each finished visit in the history, one after the other, so that
  // neither the run's end, the board nor the next run waits for the store.
  std::unique_ptr<TSerialWorker> FKeeping;
  std::jthread FEngine;  // last: it uses the members above
};

}  // namespace solvane::server
