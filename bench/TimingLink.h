#pragma once

// What the benchmarks run a check on. TTimingLink passes every request on to
// the instrument behind it and keeps, per command, how many answers came and how
// long they took on the clock, so a benchmark can compare a check's wall time
// with the device time it had to wait for.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/instrument/Link.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/JobContext.h"
#include "platform/jobs/UiLoop.h"
#include "sim/SimInstrument.h"

namespace solvane {

class TTimingLink final : public IInstrumentLink {
 public:
  // The key under which the waits for asynchronous answers are kept.
  static constexpr const char* Waits = "WaitForResponse";

  TTimingLink(IInstrumentLink& Inner, const IClock& Clock) : FInner(Inner), FClock(Clock) {}

  TLinkReply Call(const TLinkRequest& Request) override {
    const TClockMs Start = FClock.Now();
    TLinkReply Reply = FInner.Call(Request);
    Add(Request.Command, FClock.Now() - Start);
    return Reply;
  }
  int CallAsync(const TLinkRequest& Request) override { return FInner.CallAsync(Request); }
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override {
    const TClockMs Start = FClock.Now();
    TLinkReply Reply = FInner.WaitForResponse(Id, TimeOut, std::move(Stop));
    Add(Waits, FClock.Now() - Start);
    return Reply;
  }

  // Clock time of every answer but those of the commands named.
  TClockMs TotalMs(std::initializer_list<std::string> Except = {}) const {
    std::lock_guard G(FMutex);
    TClockMs Sum = 0;
    for (const auto& [Command, Figures] : FByCommand) {
      if (std::find(Except.begin(), Except.end(), Command) == Except.end()) {
        Sum += Figures.Ms;
      }
    }
    return Sum;
  }
  TClockMs MsOf(const std::string& Command) const { return Of(Command).Ms; }
  int CountOf(const std::string& Command) const { return Of(Command).Count; }

 private:
  struct TFigures {
    TClockMs Ms = 0;
    int Count = 0;
  };
  void Add(const std::string& Command, TClockMs Ms) {
    std::lock_guard G(FMutex);
    auto& F = FByCommand[Command];
    F.Ms += Ms;
    ++F.Count;
  }
  TFigures Of(const std::string& Command) const {
    std::lock_guard G(FMutex);
    const auto It = FByCommand.find(Command);
    return It == FByCommand.end() ? TFigures{} : It->second;
  }

  IInstrumentLink& FInner;
  const IClock& FClock;
  mutable std::mutex FMutex;
  std::map<std::string, TFigures> FByCommand;
};

// The simulated instrument behind a timing link, on a clock at Scale, with the
// user-interface loop running: what a check needs to run in a benchmark.
struct TTimedSimulator {
  explicit TTimedSimulator(double Scale) : Clock(Scale) {}
  TScaledClock Clock;
  TUiLoop Ui{Clock};
  TSimInstrument Sim{Clock, 1};
  TTimingLink Link{Sim, Clock};
  TInstructionTexts Texts;
  TQuietOs Os{Clock};
  TJobContext Context{Clock, Ui, Link, Texts, Os, TNumberLocale{".", ","}};
  std::jthread UiThread{[this](std::stop_token Stop) { Ui.Run(Stop); }};
};

}  // namespace solvane
