#include "host/Session.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "framework/Properties.h"
#include "host/Display.h"
#include "host/FilterEditor.h"
#include "host/HandActions.h"
#include "host/InstrumentView.h"
#include "host/ObjectText.h"
#include "host/Record.h"
#include "platform/instrument/RecordingLink.h"
#include "platform/jobs/UiLoop.h"
#include "platform/sim/SimInstrument.h"

namespace solvane::host {

namespace {

// Clock time an ended check gets to leave its procedure before ResetCheck.
constexpr TClockMs ResetGraceMs = 1000;

nlohmann::ordered_json ToJson(const TVariant& V) {
  return std::visit([](const auto& X) { return nlohmann::ordered_json(X); }, V);
}

nlohmann::ordered_json ToJson(const TLinkValue& V) {
  return std::visit([](const auto& X) { return nlohmann::ordered_json(X); }, V);
}

std::string PromptQuestion(TPromptKind Kind, const TCatalogueEntry* Entry) {
  switch (Kind) {
    case TPromptKind::NextStep:
    case TPromptKind::NextStepSignal:
      return "Go on with the next step? [next | end]";
    case TPromptKind::YesNo:
      return "Your decision? [yes | no | end]";
    case TPromptKind::Selection: {
      std::string Q = "Press a button [";
      if (Entry != nullptr && !Entry->Buttons.empty()) {
        for (const auto& [Number, Label] : Entry->Buttons) {
          Q += std::to_string(Number) + " " + Label + " | ";
        }
      } else {
        Q += "5.. | ";
      }
      return Q + "end]";
    }
  }
  return "?";
}

bool Fits(const TAnswer& A, TPromptKind Kind) {
  switch (A.Kind) {
    case TAnswer::TKind::Next:
      return Kind == TPromptKind::NextStep || Kind == TPromptKind::NextStepSignal;
    case TAnswer::TKind::Yes:
    case TAnswer::TKind::No:
      return Kind == TPromptKind::YesNo;
    case TAnswer::TKind::Button:
      return Kind == TPromptKind::Selection;
    default:
      return false;
  }
}

// What the engineer faces: an open question, a check that only waits to be
// ended (its worker is done, its timers live on), or the end of the run.
struct TSituation {
  bool Over = false;
  std::optional<TPromptKind> Question;  // none while not over: only "end" applies
  bool Scanning = false;                // the host takes scanned barcodes
};

constexpr const char* ScanQuestion =
    "Scan a barcode: type it, or scan:CODE; end the check when done [CODE | end]";

// Where the engineer and the check meet: which question is open, and whether the
// run is over.
class TEngineerDesk {
 public:
  void Ask(TPromptKind Kind) {
    std::lock_guard G(FMutex);
    FOpen = Kind;
    FChanged.notify_all();
  }
  void Withdraw(TPromptKind Kind) {
    std::lock_guard G(FMutex);
    if (FOpen == Kind) {
      FOpen.reset();
    }
  }
  void Answered() {
    std::lock_guard G(FMutex);
    FOpen.reset();
  }
  void Close() {
    std::lock_guard G(FMutex);
    FOver = true;
    FChanged.notify_all();
  }
  bool Over() const {
    std::lock_guard G(FMutex);
    return FOver;
  }
  // The check switched the host into scanning mode; it stays there until the end.
  void EnterScanning() {
    std::lock_guard G(FMutex);
    FScanning = true;
    FChanged.notify_all();
  }
  bool Scanning() const {
    std::lock_guard G(FMutex);
    return FScanning;
  }
  // The check asks nothing more; it runs until the engineer ends it.
  void AwaitEnd() {
    std::lock_guard G(FMutex);
    FAwaitingEnd = true;
    FChanged.notify_all();
  }
  // Blocks until there is something for the engineer to answer, or the run is over.
  TSituation Await(std::stop_token Stop) {
    std::unique_lock Lock(FMutex);
    FChanged.wait(Lock, Stop,
                  [&] { return FOpen.has_value() || FOver || FAwaitingEnd || FScanning; });
    return {FOver || Stop.stop_requested(), FOver ? std::nullopt : FOpen, FScanning};
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable_any FChanged;
  std::optional<TPromptKind> FOpen;
  bool FOver = false;
  bool FAwaitingEnd = false;
  bool FScanning = false;
};

// Beeps reach the engineer and the record.
class THostOs final : public IOsServices {
 public:
  THostOs(TDisplay& Display, TRunRecord* Record, IClock& Clock)
      : IOsServices(Clock), FDisplay(Display), FRecord(Record) {}
  std::filesystem::path ExecutablePath() const override { return RunningExecutable(); }
  bool HasHighResolutionCounter() const override { return HighResolutionCounter; }
  bool HighResolutionCounter = true;

 protected:
  void Sound(int Frequency, int DurationMs) override {
    FDisplay.Beep(Frequency, DurationMs);
    if (FRecord != nullptr) {
      FRecord->Write("beep", {{"hz", Frequency}, {"ms", DurationMs}});
    }
  }

 private:
  TDisplay& FDisplay;
  TRunRecord* FRecord;
};

// Everything the check reports goes to the screen, the record and the desk.
class THostObserver final : public IJobObserver {
 public:
  THostObserver(TDisplay& Display, TRunRecord* Record, TEngineerDesk& Desk,
                const TCatalogueEntry* Entry, std::function<void(bool Failed)> WorkerFinished)
      : FDisplay(Display),
        FRecord(Record),
        FDesk(Desk),
        FEntry(Entry),
        FWorkerFinished(std::move(WorkerFinished)) {}

  void OnValue(const std::string& Name, const TVariant& Value) override {
    Write("notify", {{"name", Name}, {"value", ToJson(Value)}});
    if (Name == Property::ShowErrorDialog) {
      FDisplay.ErrorDialog(VariantToText(Value));
    } else {
      FDisplay.Value(Name, Value);
    }
    if (Name == Property::EnableBarcodeScanning) {
      Write("prompt", {{"kind", "scan"}});
      FDisplay.Prompt(ScanQuestion);
      FDesk.EnterScanning();
    }
    if (Name == Property::EnableNextStep) {
      // Once the run is over, an enabled next-step control asks nothing.
      if (Property::IsOn(Value) && !FDesk.Over()) {
        Ask(TPromptKind::NextStepSignal);
      } else {
        FDesk.Withdraw(TPromptKind::NextStepSignal);
      }
    }
  }
  void OnInstruction(int Id, const std::string& Text) override {
    Write("instruction", {{"id", Id}, {"text", Text}});
    FDisplay.Instruction(Id, Text);
  }
  void OnUserMessage(const std::string& Text) override {
    Write("user", {{"text", Text}});
    FDisplay.Message(Text);
  }
  void OnTrace(int Level, const std::string& Text) override {
    Write("trace", {{"level", Level}, {"text", Text}});
    FDisplay.Trace(Level, Text);
  }
  void OnObject(const TObject& Object) override {
    const std::vector<std::string> Lines = ObjectLines(Object);
    Write("object", {{"class", Object.ClassName()}, {"lines", Lines}});
    FDisplay.Object(Lines);
    if (const auto* Filters = dynamic_cast<const TOrbFilters*>(&Object)) {
      Editor.Keep(*Filters);
      ShowFilters();
    }
  }
  // The filter set the engineer sees and edits (filter:... answers).
  void ShowFilters() {
    for (const auto& Line : Editor.Table()) {
      FDisplay.Note(Line);
    }
  }
  TFilterEditor Editor;
  void OnPrompt(TPromptKind Kind) override { Ask(Kind); }
  void OnDone(bool Passed) override {
    Write("done", {{"passed", Passed}});
    FDisplay.Verdict(Passed);
  }
  void OnJobStateChanged(int State) override {
    Write("state", {{"value", State}});
    FDisplay.JobState(State);
  }
  void OnJobFailed(const std::string& Message) override {
    FFailed = true;
    Write("error", {{"text", Message}});
    FDisplay.Note("the check stopped with an error: " + Message);
  }
  void OnJobFinished() override {
    Write("finished");
    FWorkerFinished(FFailed);
  }
  // Primary messages come up as an error box, secondary ones as a note.
  void OnFrameworkMessage(const TFrameworkMessage& Message) override {
    Write("message", {{"kind", FrameworkMessageKindName(Message.Kind)},
                      {"number", Message.Number},
                      {"caption", Message.Caption},
                      {"text", Message.Text}});
    if (Message.Kind == TFrameworkMessage::TKind::Primary) {
      FDisplay.ErrorDialog(Message.Caption + ": " + Message.Text);
    } else {
      FDisplay.Note(Message.Caption + ": " + Message.Text);
    }
  }

  bool Failed() const { return FFailed; }

 private:
  void Ask(TPromptKind Kind) {
    Write("prompt", {{"kind", PromptKindName(Kind)}});
    FDisplay.Prompt(PromptQuestion(Kind, FEntry));
    FDesk.Ask(Kind);
  }
  void Write(const std::string& Event,
             nlohmann::ordered_json Fields = nlohmann::ordered_json::object()) {
    if (FRecord != nullptr) {
      FRecord->Write(Event, std::move(Fields));
    }
  }

  TDisplay& FDisplay;
  TRunRecord* FRecord;
  TEngineerDesk& FDesk;
  const TCatalogueEntry* FEntry;
  std::function<void(bool Failed)> FWorkerFinished;
  std::atomic<bool> FFailed{false};
};

// Lines typed at the terminal, split into tokens; ends on end of input or stop.
class TTerminalSource {
 public:
  TTerminalSource() {
    if (pipe(FWake) != 0) {
      FWake[0] = FWake[1] = -1;
    }
  }
  ~TTerminalSource() {
    for (const int Fd : FWake) {
      if (Fd >= 0) {
        close(Fd);
      }
    }
  }
  void Wake() {
    if (FWake[1] >= 0) {
      const char C = 0;
      [[maybe_unused]] const auto N = write(FWake[1], &C, 1);
    }
  }
  // The next line, or none at end of input or when woken.
  std::optional<std::string> ReadLine() {
    std::string Line;
    while (true) {
      pollfd Fds[2] = {{STDIN_FILENO, POLLIN, 0}, {FWake[0], POLLIN, 0}};
      if (poll(Fds, FWake[0] >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return std::nullopt;
      }
      if (FWake[0] >= 0 && (Fds[1].revents & POLLIN)) {
        return std::nullopt;
      }
      char C = 0;
      const auto N = read(STDIN_FILENO, &C, 1);
      if (N <= 0) {
        return Line.empty() ? std::nullopt : std::optional<std::string>(Line);
      }
      if (C == '\n') {
        return Line;
      }
      Line += C;
    }
  }

 private:
  int FWake[2] = {-1, -1};
};

// The first line of the record: what makes the run reproducible and traceable.
void WriteStart(TRunRecord& Record, const TLoadedModule& Module, const TRunOptions& Options,
                const TSimInstrument& Sim) {
  Record.Write(
      "start",
      {{"class", Options.ClassName},
       {"number", Options.Number},
       {"title", Options.Title},
       {"module",
        {{"name", Module.Identity().Name},
         {"file_version", Module.Identity().FileVersion},
         {"product_version", Module.Identity().ProductVersion}}},
       {"instrument",
        {{"kind", "simulator"},
         {"scenario", Options.ScenarioFile ? nlohmann::ordered_json(Options.ScenarioFile->string())
                                           : nlohmann::ordered_json(nullptr)},
         {"seed", Sim.Seed()}}},
       {"time_scale", Options.TimeScale},
       {"locale", Options.LocaleName}});
}

// A command the check sends, as the record shows it.
void RecordCommand(TRunRecord* Record, const TCommandEvent& E) {
  if (Record == nullptr) {
    return;
  }
  nlohmann::ordered_json Args = nlohmann::ordered_json::array();
  for (const auto& A : E.Args) {
    Args.push_back(ToJson(A));
  }
  switch (E.Kind) {
    case TCommandEvent::TKind::Call:
      Args.push_back(E.TimeOut);
      Record->Write("command", {{"name", E.Command}, {"args", Args}});
      break;
    case TCommandEvent::TKind::Start:
      Record->Write("command", {{"name", E.Command}, {"args", Args}, {"id", E.Id}});
      break;
    case TCommandEvent::TKind::Wait:
      Record->Write("wait", {{"id", E.Id}, {"timeout", E.TimeOut}});
      break;
  }
}

// While it lives, Ctrl-C and a polite kill reach OnSignal on a thread of its own
// instead of ending the program, so the check can be ended like the engineer's end.
class TSignalGuard {
 public:
  explicit TSignalGuard(std::function<void(int Signal)> OnSignal) {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    sigaddset(&FSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
    FThread = std::thread([this, OnSignal = std::move(OnSignal)] {
      while (true) {
        int Signal = 0;
        if (sigwait(&FSignals, &Signal) != 0 || FDone) {
          return;
        }
        if (Signal == SIGINT || Signal == SIGTERM) {
          OnSignal(Signal);
        }
      }
    });
  }
  ~TSignalGuard() {
    FDone = true;
    pthread_kill(FThread.native_handle(), SIGUSR1);
    FThread.join();
    pthread_sigmask(SIG_UNBLOCK, &FSignals, nullptr);
  }
  TSignalGuard(const TSignalGuard&) = delete;
  TSignalGuard& operator=(const TSignalGuard&) = delete;

 private:
  sigset_t FSignals{};
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

// How the run ends: the engineer's end (or a signal, or a scripted answer that
// does not fit), once, with the first reason given.
class TRunEnd {
 public:
  TRunEnd(TEngineerDesk& Desk, std::stop_source& RunOver) : FDesk(Desk), FRunOver(RunOver) {}
  void Request(const std::string& Reason, bool IsError) {
    {
      std::lock_guard G(FMutex);
      if (FReason.empty()) {
        FReason = Reason;
      }
    }
    FAnswerError = FAnswerError || IsError;
    FRequested = true;
    FDesk.Close();  // nothing is asked of the engineer from now on
    FRunOver.request_stop();
  }
  bool Requested() const { return FRequested; }
  bool AnswerError() const { return FAnswerError; }
  std::string Reason() const {
    std::lock_guard G(FMutex);
    return FReason;
  }

 private:
  TEngineerDesk& FDesk;
  std::stop_source& FRunOver;
  mutable std::mutex FMutex;
  std::string FReason;
  std::atomic<bool> FRequested{false};
  std::atomic<bool> FAnswerError{false};
};

// The engineer's side of a run: takes one input after the other from the answers
// script or the terminal and carries it out, on a thread of its own.
class TEngineerFeed {
 public:
  TEngineerFeed(const TRunOptions& Options, TTerminalSource& Terminal, TEngineerDesk& Desk,
                TDisplay& Display, TRunRecord* Record, THostObserver& Observer,
                TOrbCheckBase& Check, TScaledClock& Clock, TSimInstrument& Sim, TRunEnd& End)
      : FOptions(Options),
        FTerminal(Terminal),
        FDesk(Desk),
        FDisplay(Display),
        FRecord(Record),
        FObserver(Observer),
        FCheck(Check),
        FClock(Clock),
        FSim(Sim),
        FEnd(End) {}

  void Run(std::stop_token Stop) {
    while (!Stop.stop_requested()) {
      const auto Token = NextToken();
      if (!Token) {
        // Out of answers: the check is ended as soon as it asks for one.
        if (!FDesk.Await(Stop).Over) {
          FEnd.Request(FOptions.Answers ? "answers exhausted" : "end of input", false);
        }
        return;
      }
      if (const auto Done = CarryOutAtOnce(*Token, Stop)) {
        if (*Done) {
          return;
        }
        continue;
      }
      const TSituation Now = FDesk.Await(Stop);
      if (Now.Over || !Answer(*Token, Now)) {
        return;
      }
    }
  }

 private:
  std::optional<TAnswer> NextToken() {
    if (FOptions.Answers) {
      if (FNext >= FOptions.Answers->size()) {
        return std::nullopt;
      }
      return (*FOptions.Answers)[FNext++];
    }
    while (true) {
      const auto Line = FTerminal.ReadLine();
      if (!Line) {
        return std::nullopt;
      }
      try {
        const auto Tokens = ParseAnswers(*Line);
        if (!Tokens.empty()) {
          return Tokens.front();  // one token a line at the terminal
        }
      } catch (const EAnswerError& E) {
        if (FDesk.Scanning()) {
          return ScannedCode(*Line);  // in scanning mode a typed line is a barcode
        }
        FDisplay.Note(E.what());
      }
    }
  }

  void Log(const char* Event, const TAnswer& A) {
    if (FRecord != nullptr) {
      FRecord->Write(Event, {{"token", A.Text}});
    }
  }

  // Waits, hand actions and the end are carried out as soon as they come: true
  // when the feed is over, false to go on, nothing for an input that waits for
  // the check to ask.
  std::optional<bool> CarryOutAtOnce(const TAnswer& Token, std::stop_token Stop) {
    switch (Token.Kind) {
      case TAnswer::TKind::Wait:
        Log("action", Token);
        FClock.Sleep(Token.Seconds * 1000.0, Stop);
        return false;
      case TAnswer::TKind::Action: {
        Log("action", Token);
        std::string Argument;
        if (const THandAction* A = FindHandAction(Token.Text, Argument)) {
          A->Perform(Argument, &FSim);
        }
        FDisplay.Refresh();
        return false;
      }
      case TAnswer::TKind::End:
        Log("answer", Token);
        FEnd.Request("ended by the engineer", false);
        return true;
      default:
        return std::nullopt;
    }
  }

  // Gives the check an input once it asks; false when the run ended over it.
  bool Answer(const TAnswer& Token, const TSituation& Now) {
    // An edit applies between the check's actions, once it asks again.
    if (Token.Kind == TAnswer::TKind::FilterEdit) {
      return EditFilters(Token);
    }
    if (Token.Kind == TAnswer::TKind::Scan && Now.Scanning) {
      Log("answer", Token);
      FDisplay.Scanned(Token.Code);
      return true;
    }
    if (!Now.Question || !Fits(Token, *Now.Question)) {
      return Misfit(Token, Now);
    }
    FDesk.Answered();
    FDisplay.ClearPrompt();
    Log("answer", Token);
    switch (Token.Kind) {
      case TAnswer::TKind::Next:
        FCheck.PressNext();
        break;
      case TAnswer::TKind::Yes:
      case TAnswer::TKind::No:
        FCheck.AnswerYesNo(Token.Kind == TAnswer::TKind::Yes);
        break;
      case TAnswer::TKind::Button:
        FCheck.PressButton(Token.Button);
        break;
      default:
        break;
    }
    return true;
  }

  // An answer that does not fit the question: noted at the terminal, the end of
  // a scripted run.
  bool Misfit(const TAnswer& Token, const TSituation& Now) {
    const std::string Why =
        "the answer \"" + Token.Text + "\" does not fit: " +
        (Now.Question ? std::string("the check asks ") + PromptKindName(*Now.Question)
                      : std::string("the check asks nothing, only end applies"));
    FDisplay.Note(Why);
    if (!FOptions.Answers) {
      return true;
    }
    if (FRecord != nullptr) {
      FRecord->Write("answer-error", {{"token", Token.Text}, {"text", Why}});
    }
    FEnd.Request(Why, true);
    return false;
  }

  // Applies a filter edit and hands the edited set back by reference; false when
  // a scripted edit that does not fit ended the run.
  bool EditFilters(const TAnswer& Edit) {
    Log("action", Edit);
    try {
      FObserver.Editor.Apply(Edit.Code);
    } catch (const EAnswerError& E) {
      FDisplay.Note(E.what());
      if (FOptions.Answers) {
        FEnd.Request(E.what(), true);
        return false;
      }
      return true;
    }
    FCheck.SetResponseObject(FObserver.Editor.Response());
    FObserver.ShowFilters();
    return true;
  }

  const TRunOptions& FOptions;
  TTerminalSource& FTerminal;
  TEngineerDesk& FDesk;
  TDisplay& FDisplay;
  TRunRecord* FRecord;
  THostObserver& FObserver;
  TOrbCheckBase& FCheck;
  TScaledClock& FClock;
  TSimInstrument& FSim;
  TRunEnd& FEnd;
  std::size_t FNext = 0;
};

// The engineer ended the check: it is told so, gets a moment to leave its loop,
// and is reset, so the hardware comes to rest.
void EndByEngineer(TOrbCheckBase& Check, TDisplay& Display, TRunRecord* Record,
                   const std::string& Reason) {
  Display.ClearPrompt();  // an ended check asks nothing more
  Display.Note(Reason);
  if (Record != nullptr) {
    Record->Write("end", {{"reason", Reason}});
  }
  Check.Terminate();
  // A check that watches Terminated leaves its loop at once; let it, so that
  // ResetCheck does not share the response object with a worker still busy.
  // A check that runs its programme regardless gets ResetCheck meanwhile.
  Check.WaitFinished(ResetGraceMs);
  try {
    // From here on the ended run's worker sends nothing more.
    if (Record != nullptr) {
      Record->Write("reset");
    }
    Check.Reset();
  } catch (const std::exception& E) {
    Display.Note(std::string("resetting the check failed: ") + E.what());
    if (Record != nullptr) {
      Record->Write("error", {{"text", std::string("ResetCheck: ") + E.what()}});
    }
  }
}

// The exit status of a run that raised no error of the host's own.
int ExitStatus(bool Failed, bool AnswerError, bool HasVerdict, bool Passed) {
  if (Failed || AnswerError) {
    return ExitError;
  }
  if (HasVerdict) {
    return Passed ? ExitPassed : ExitFailed;
  }
  return ExitNoVerdict;
}

}  // namespace

int RunCheck(const TLoadedModule& Module, const TRunOptions& Options, const TCatalogueEntry* Entry,
             std::ostream& Out) {
  TScaledClock Clock(Options.TimeScale);
  TUiLoop Ui(Clock);

  TSimInstrument Sim(Clock, 1);
  if (Options.ScenarioFile) {
    const nlohmann::json Scenario = LoadScenarioFile(*Options.ScenarioFile);
    try {
      Sim.LoadScenario(Scenario);
    } catch (const EScenarioError& E) {
      throw EScenarioError(Options.ScenarioFile->string() + ": " + E.what());
    }
  }
  const TInstructionTexts Texts =
      TInstructionTexts::LoadFile(Options.DataDir / "instructions.json");
  const TParameterStore Parameters = LoadParameterFile(Options.DataDir / "parameters.json");

  std::unique_ptr<TRunRecord> Record;
  if (Options.RecordFile) {
    Record = std::make_unique<TRunRecord>(*Options.RecordFile, Clock);
    WriteStart(*Record, Module, Options, Sim);
  }
  TRecordingLink Link(Sim, [&](const TCommandEvent& E) { RecordCommand(Record.get(), E); });

  TDisplay Display(
      Out, Options.Panel, Options.MinTraceLevel,
      Options.Title + "  (" + Options.ClassName + ", #" + std::to_string(Options.Number) + ")",
      Entry);
  if (Entry != nullptr && !Entry->Instrument.empty()) {
    Display.SetInstrumentView([&Sim, Entry] { return DescribeInstrument(Sim, Entry->Instrument); });
  }
  THostOs Os(Display, Record.get(), Clock);
  Os.HighResolutionCounter = Options.HighResolutionCounter;
  TJobContext Context{Clock, Ui, Link, Texts, Os, Options.Locale};
  Context.ParameterStore = &Parameters;

  std::stop_source RunOver;
  TEngineerDesk Desk;
  TOrbCheckBase* Running = nullptr;  // set once the check exists
  // When ExecuteCheck returns, the run is over, unless the check lives on through
  // its timers without a verdict: then it runs until the engineer ends it.
  THostObserver Observer(Display, Record.get(), Desk, Entry, [&](bool Failed) {
    const bool Verdict = Running != nullptr && Running->HasVerdict();
    if (Verdict || Failed || (Ui.NextDue() == Forever && !Desk.Scanning())) {
      RunOver.request_stop();
      return;
    }
    if (!Desk.Scanning()) {
      Display.Prompt("The check runs until you end it [end]");
    }
    Desk.AwaitEnd();
  });
  Context.Messages.Attach(&Observer);
  TRunEnd End(Desk, RunOver);

  TResponseObject Response;
  auto Check = Module.CreateCheck(Options.ClassName, Options.Number, Context);
  Running = Check.get();
  Check->JobName = Options.Title;
  Check->Attach(&Observer);
  Check->SetResponseObject(&Response);

  std::optional<TSignalGuard> Signals(std::in_place, [&](int Signal) {
    if (Record) {
      Record->Write("interrupt", {{"signal", Signal}});
    }
    End.Request("interrupted", false);
  });

  int Exit = ExitNoVerdict;
  std::optional<std::pair<bool, bool>> Verdict;  // given, passed
  TTerminalSource Terminal;
  TEngineerFeed Feed(Options, Terminal, Desk, Display, Record.get(), Observer, *Check, Clock, Sim,
                     End);
  std::jthread Engineer;
  try {
    Check->InitCheck();
    if (!Check->Started()) {
      Check->Start();
    }
    Engineer = std::jthread([&Feed](std::stop_token Stop) { Feed.Run(Stop); });
    Ui.Run(RunOver.get_token());
    Desk.Close();
    if (End.Requested()) {
      // What the check concludes after the engineer ended it is no verdict on
      // the instrument: the run ended with whatever verdict it had by then.
      Verdict = {Check->HasVerdict(), Check->CheckPassed};
      EndByEngineer(*Check, Display, Record.get(), End.Reason());
    }
  } catch (const std::exception& E) {
    Display.Note(std::string("the check failed: ") + E.what());
    if (Record) {
      Record->Write("error", {{"text", E.what()}});
    }
    Exit = ExitError;
  }

  Desk.Close();
  Terminal.Wake();
  Engineer.request_stop();
  if (Engineer.joinable()) {
    Engineer.join();
  }
  Check->Abort();
  const bool Failed = Observer.Failed();
  const bool HasVerdict = Verdict ? Verdict->first : Check->HasVerdict();
  const bool Passed = Verdict ? Verdict->second : Check->CheckPassed.load();
  Check.reset();
  Signals.reset();

  if (Exit != ExitError) {
    Exit = ExitStatus(Failed, End.AnswerError(), HasVerdict, Passed);
  }
  if (Record) {
    Record->Write("exit", {{"code", Exit}});
  }
  return Exit;
}

}  // namespace solvane::host
