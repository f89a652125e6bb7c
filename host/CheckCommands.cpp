#include "host/CheckCommands.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "engine/Bench.h"
#include "engine/EngineerSource.h"
#include "engine/Instrument.h"
#include "engine/RunEngine.h"
#include "engine/Visit.h"
#include "engine/VisitPlan.h"

namespace solvane::host {

namespace {

using conformance::TChecksSend;
using conformance::TSentCommand;

// Notes every command that passes to the instrument, for the check that runs.
class TNotingLink final : public IInstrumentLink {
 public:
  TNotingLink(IInstrumentLink& Inner, const IClock& Clock, TChecksSend& Out)
      : FInner(Inner), FClock(Clock), FOut(Out) {}

  void RunsFor(std::string Check) {
    const std::lock_guard G(FMutex);
    FCheck = std::move(Check);
  }

  TLinkReply Call(const TLinkRequest& Request) override {
    Note(Request, false);
    return FInner.Call(Request);
  }
  int CallAsync(const TLinkRequest& Request) override {
    Note(Request, true);
    const int Id = FInner.CallAsync(Request);
    const std::lock_guard G(FMutex);
    FStarted[Id] = {Request.Command, FClock.Now()};
    return Id;
  }
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override {
    std::string Command;
    {
      const std::lock_guard G(FMutex);
      Command = FStarted.count(Id) != 0 ? FStarted[Id].first : "";
      if (TSentCommand* Sent = Find(Command)) {
        Sent->TimeOut = std::max(Sent->TimeOut, TimeOut);
      }
    }
    TLinkReply Reply = FInner.WaitForResponse(Id, TimeOut, std::move(Stop));
    const std::lock_guard G(FMutex);
    if (TSentCommand* Sent = Find(Command)) {
      Sent->TookMs = std::max(Sent->TookMs, FClock.Now() - FStarted[Id].second);
    }
    FStarted.erase(Id);
    return Reply;
  }

 private:
  TSentCommand* Find(const std::string& Command) {
    const auto It = std::find_if(FOut.Commands.begin(), FOut.Commands.end(),
                                 [&](const TSentCommand& S) { return S.Command == Command; });
    return It == FOut.Commands.end() ? nullptr : &*It;
  }
  // The first time a command is sent, as it is sent; a started one's time-out
  // is that of its longest wait.
  void Note(const TLinkRequest& Request, bool Started) {
    const std::lock_guard G(FMutex);
    FOut.CommandsOf[FCheck].insert(Request.Command);
    if (Find(Request.Command) == nullptr) {
      FOut.Commands.push_back(
          {Request.Command, Request.Args, Started ? 0 : Request.TimeOut, Started, 0});
    }
  }

  IInstrumentLink& FInner;
  const IClock& FClock;
  TChecksSend& FOut;
  std::mutex FMutex;
  std::string FCheck;
  std::map<int, std::pair<std::string, TClockMs>> FStarted;  // id -> command, when
};

// The simulated instrument, its commands noted.
class TNotedInstrument final : public engine::IBenchInstrument {
 public:
  TNotedInstrument(IClock& Clock, std::optional<std::uint64_t> Seed, TChecksSend& Out)
      : FSim(Clock, Seed, std::nullopt), FLink(FSim.Link(), Clock, Out) {}
  IInstrumentLink& Link() override { return FLink; }
  engine::TRecordLine Account() override { return FSim.Account(); }
  void Hand(const engine::THandAction& Action, const std::string& Argument) override {
    FSim.Hand(Action, Argument);
  }
  engine::TInstrumentLook Look() override { return FSim.Look(); }
  TNotingLink& Noting() { return FLink; }

 private:
  engine::TEmbeddedInstrument FSim;
  TNotingLink FLink;
};

// A dry run shows nothing.
class TUnseenView final : public engine::IRunView {
 public:
  void Value(const std::string&, const TVariant&) override {}
  void Instruction(int, const std::string&) override {}
  void Message(const std::string&) override {}
  void Trace(int, const std::string&) override {}
  void Prompt(const engine::TQuestion&) override {}
  void ClearPrompt() override {}
  void Beep(int, int) override {}
  void Scanned(const std::string&) override {}
  void Verdict(bool) override {}
  void Note(const std::string&) override {}
  void ErrorDialog(const std::string&) override {}
  void JobState(int) override {}
  void Object(const std::vector<std::string>&) override {}
  void Refresh() override {}
};

}  // namespace

TChecksSend DryRunChecks(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
                         const std::filesystem::path& Data) {
  const engine::TVisitPlan Plan = engine::LoadVisitPlan(Data / AllChecksPlan);
  const auto Entries = engine::PlanChecks(Plan, Module.Classes(), Catalogue);
  TChecksSend Out;
  TNotedInstrument* Noted = nullptr;
  engine::TBenchOptions Options;
  Options.TimeScale = {1.0, true};
  Options.DataDir = Data;
  Options.LocaleName = "C";
  Options.InstrumentInProcess = true;
  Options.Instrument = [&](IClock& Clock) {
    auto Made = std::make_unique<TNotedInstrument>(Clock, Plan.Seed, Out);
    Noted = Made.get();
    return Made;
  };
  engine::TServiceBench Bench(std::move(Options));
  engine::TRunEngine Engine(Bench, Module);
  engine::TRecorder Recorder(Bench.Clock());
  engine::TInterrupts Interrupts;
  TUnseenView View;
  for (const auto& Entry : Entries) {
    Noted->Noting().RunsFor(Entry.Check.ClassName);
    engine::TScriptSource Answers(Entry.Answers.value_or(std::vector<engine::TAnswer>{}));
    Engine.Run(Entry.Check, {View, Answers, Recorder, Interrupts}, Entry.Plan);
  }
  return Out;
}

}  // namespace solvane::host
