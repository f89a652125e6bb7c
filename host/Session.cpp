#include "host/Session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>

#include "engine/Instrument.h"
#include "engine/OutcomeWords.h"
#include "engine/SignalGuard.h"
#include "engine/Visit.h"
#include "engine/VisitPlan.h"
#include "host/Display.h"
#include "host/TerminalSource.h"

namespace solvane::host {

using namespace solvane::engine;

namespace {

// The panel is for a person at a terminal; a script or a pipe gets lines.
bool WantsPanel(const TTerminalOptions& Terminal, bool Scripted) {
  return !Terminal.Plain && isatty(STDOUT_FILENO) && !Scripted;
}

// Lines repeat the engineer's inputs unless a terminal shows them as typed.
bool EchoesInputs(bool Panel, bool Scripted) {
  return !Panel && (Scripted || !isatty(STDIN_FILENO));
}

std::unique_ptr<TDisplay> MakeDisplay(std::ostream& Out, TDisplaySettings Settings,
                                      const TCheckChoice& Check, TServiceBench& Bench) {
  auto Display = std::make_unique<TDisplay>(
      Out, TRunTitle(Check.Title, Check.ClassName, Check.Number), Check.Entry, std::move(Settings));
  const TCatalogueEntry* Entry = Check.Entry;
  if (Entry != nullptr && !Entry->Instrument.empty()) {
    Display->SetInstrumentView([&Bench, Entry] {
      return DescribeInstrument(Bench.Instrument().Look(), Entry->Instrument);
    });
  }
  return Display;
}

TDisplaySettings DisplaySettings(const TTerminalOptions& Terminal, bool Panel, bool Scripted,
                                 TScreenSwitch& Screen) {
  TDisplaySettings Settings;
  Settings.Panel = Panel;
  Settings.MinTraceLevel = Terminal.MinTraceLevel;
  Settings.EchoInputs = EchoesInputs(Panel, Scripted);
  Settings.Screen = &Screen;
  return Settings;
}

// The engineer's inputs as the record has them, repeated by the display.
TRecordSink InputEcho(std::function<void(const std::string& Token)> Echo) {
  return [Echo = std::move(Echo)](const TRecordLine& Line) {
    const auto& Event = Line["event"];
    if (Event == "answer" || Event == "action") {
      Echo(Line["token"].get<std::string>());
    }
  };
}

// A second interrupt leaves at once: the normal screen first.
TForcedExit LeaveScreenAtOnce(TScreenSwitch& Screen) {
  return [&Screen](int Signal) {
    Screen.LeaveNow();
    LeaveAtOnce(Signal);
  };
}

TRunEnding EndingOf(const TRunResult& Result,
                    const std::optional<std::filesystem::path>& RecordFile) {
  return {Result, RecordFile ? RecordFile->string() : std::string()};
}

// Where the run's record goes: the file named, a folder of its own, or none.
std::optional<std::filesystem::path> RecordOf(const TRunOptions& Options) {
  if (Options.RecordFile || !Options.KeepRecord) {
    return Options.RecordFile;
  }
  return RunFolderRecord(".", Options.Check).lexically_normal();
}

// While it lives, a resized terminal redraws the display and output that can
// no longer be written (a closed pipe, a dropped session) ends the run like an
// interrupt.
class TFrontEndHooks {
 public:
  TFrontEndHooks(TInterrupts& Interrupts, TDisplay& Display) : FInterrupts(Interrupts) {
    Interrupts.OnResize([&Display] { Display.Refresh(); });
    Display.OnOutputLost([&Interrupts] { Interrupts.Raise(SIGPIPE); });
  }
  ~TFrontEndHooks() { FInterrupts.OnResize(nullptr); }
  TFrontEndHooks(const TFrontEndHooks&) = delete;
  TFrontEndHooks& operator=(const TFrontEndHooks&) = delete;

 private:
  TInterrupts& FInterrupts;
};

// Each check of a visit gets a display of its own, all in one style: the
// panel when the engineer answers a check at the terminal, else lines. Checks
// without answers are answered at the terminal.
class TTerminalVisit final : public IVisitFrontEnd {
 public:
  TTerminalVisit(std::ostream& Out, const TTerminalOptions& Terminal, bool Panel,
                 TInterrupts& Interrupts, TScreenSwitch& Screen)
      : FOut(Out),
        FTerminal(Terminal),
        FPanel(Panel),
        FInterrupts(Interrupts),
        FScreen(Screen),
        FSource(Panel) {}
  void Recording(const TVisitEntry& /*Entry*/, TRecorder& Recorder) override {
    if (!FPanel) {
      Recorder.AddSink(InputEcho([this](const std::string& Token) {
        const std::lock_guard G(FShownMutex);
        if (FShown != nullptr) {
          FShown->Given(Token);
        }
      }));
    }
  }
  std::unique_ptr<IRunView> ViewFor(const TVisitEntry& Entry, const std::string& Progress,
                                    TServiceBench& Bench) override {
    FOut << "\n[" << Entry.N << "/" << Entry.Of << "] " << Entry.Check.Title << std::endl;
    auto Display =
        MakeDisplay(FOut, DisplaySettings(FTerminal, FPanel, Entry.Answers.has_value(), FScreen),
                    Entry.Check, Bench);
    Display->SetVisitProgress(Progress);
    FHooks.reset();
    FHooks = std::make_unique<TFrontEndHooks>(FInterrupts, *Display);
    const std::lock_guard G(FShownMutex);
    FShown = Display.get();
    return Display;
  }
  IEngineerSource& Engineer() override { return FSource; }
  void Finished(const TVisitEntry& Entry, IRunView& View,
                const std::filesystem::path& Record) override {
    {
      const std::lock_guard G(FShownMutex);
      FShown = nullptr;
    }
    if (auto* Display = dynamic_cast<TDisplay*>(&View); Display != nullptr && Entry.Result) {
      Display->Ending(EndingOf(*Entry.Result, Record));
    }
    FHooks.reset();  // the display goes with the check
  }

 private:
  std::ostream& FOut;
  TTerminalOptions FTerminal;
  bool FPanel;
  TInterrupts& FInterrupts;
  TScreenSwitch& FScreen;
  TTerminalSource FSource;
  std::unique_ptr<TFrontEndHooks> FHooks;
  std::mutex FShownMutex;
  TDisplay* FShown = nullptr;  // the running check's display
};

// What a summary row says of a run besides its outcome: instrument errors,
// failed values, the judgement's note.
std::string RunDetails(const TRunOutcome& R) {
  std::string Out = FailedValuesText(R.FailedValues);
  if (!R.InstrumentErrors.empty()) {
    const auto N = R.InstrumentErrors.size();
    Out +=
        (Out.empty() ? "" : "; ") + std::to_string(N) + " instrument error" + (N == 1 ? "" : "s");
  }
  if (R.Judgement && !R.Judgement->Note.empty()) {
    Out += (Out.empty() ? "" : "; ") + ("note: " + R.Judgement->Note);
  }
  return Out;
}

// A summary row fitted to 80 columns: number, title, outcome, duration; what
// else it says goes on the line below.
void SummaryRow(std::ostream& Out, const std::string& N, const std::string& Title,
                const std::string& Outcome, const std::string& Duration,
                const std::string& Details) {
  constexpr std::size_t TitleWidth = 36;
  constexpr std::size_t OutcomeWidth = 27;
  const std::string Shown =
      Title.size() <= TitleWidth ? Title : Title.substr(0, TitleWidth - 3) + "...";
  // An outcome too wide for its column ("PASSED, judged in advance by the
  // plan") keeps its word there and says the rest below.
  std::string Word = Outcome;
  std::string More = Details;
  if (const auto Comma = Word.find(", ");
      Word.size() > OutcomeWidth && Comma != std::string::npos) {
    More = Word.substr(Comma + 2) + (More.empty() ? "" : "; " + More);
    Word.resize(Comma);
  }
  Out << std::left << std::setw(4) << N << std::setw(TitleWidth + 1) << Shown
      << std::setw(OutcomeWidth + 1) << Word << std::right << std::setw(10) << Duration << std::left
      << "\n";
  if (!More.empty()) {
    Out << "      " << More << "\n";
  }
}

// The runs of a check that ran more than once on its object.
void PrintRuns(std::ostream& Out, const TRunResult& Result) {
  if (Result.Runs.size() < 2) {
    return;
  }
  Out << "\nRuns of the check\n";
  for (const auto& R : Result.Runs) {
    SummaryRow(Out, "", "run " + std::to_string(R.N), OutcomeTitle(R), ClockSeconds(R.DurationMs),
               RunDetails(R));
  }
  Out << "Outcome of the last run: " << OutcomeText(Result) << " (exit " << ExitStatus(Result)
      << ")\n";
}

// Checks the visit did not come to, from First on, as one row when there are
// several; returns how many it covered (0 when First ran).
std::size_t PrintSkipped(std::ostream& Out, const std::vector<TVisitEntry>& Checks,
                         std::size_t First) {
  std::size_t End = First;
  while (End < Checks.size() && !Checks[End].Result) {
    ++End;
  }
  if (End - First < 2) {
    return 0;
  }
  SummaryRow(Out, std::to_string(Checks[First].N),
             std::to_string(End - First) + " checks skipped (" + std::to_string(Checks[First].N) +
                 " to " + std::to_string(Checks[End - 1].N) + ")",
             OutcomeWord::Skipped, "-", "");
  return End - First;
}

void PrintSummary(std::ostream& Out, const TVisit& Visit, const std::filesystem::path& Folder) {
  Out << "\nVisit " << Folder.string() << "\n";
  SummaryRow(Out, "#", "check", "outcome", "duration", "");
  const auto& Checks = Visit.Checks();
  for (std::size_t I = 0; I < Checks.size(); ++I) {
    if (const std::size_t Skipped = PrintSkipped(Out, Checks, I); Skipped > 0) {
      I += Skipped - 1;
      continue;
    }
    const auto& E = Checks[I];
    SummaryRow(Out, std::to_string(E.N), E.Check.Title, E.OutcomeName(),
               E.Result ? ClockSeconds(E.Result->DurationMs) : "-",
               E.Result ? RunDetails(*E.Result) : "");
    const auto& Runs = E.Result ? E.Result->Runs : std::vector<TRunOfCheck>{};
    for (std::size_t R = 0; Runs.size() > 1 && R < Runs.size(); ++R) {
      SummaryRow(Out, "", "  run " + std::to_string(Runs[R].N), OutcomeTitle(Runs[R]),
                 ClockSeconds(Runs[R].DurationMs), RunDetails(Runs[R]));
    }
  }
  Out << "Visit outcome: " << Visit.OutcomeName() << " (exit " << Visit.ExitStatus() << ")\n";
  const auto InAdvance =
      std::count_if(Visit.Checks().begin(), Visit.Checks().end(), [](const auto& E) {
        return E.Result && E.Result->Judgement && E.Result->Judgement->InAdvance() &&
               E.Result->Judgement->Kind != TJudgement::TKind::Skip;
      });
  if (InAdvance > 0) {
    Out << InAdvanceSentence(static_cast<std::size_t>(InAdvance)) << "\n";
  }
  Out << "Durations are clock time from the start of each check to its verdict or its end.\n";
}

TBenchOptions VisitBench(const TVisitOptions& Options, const TVisitPlan& Plan) {
  TBenchOptions Bench = Options.Bench;
  Bench.ScenarioFile = Options.ScenarioFile ? Options.ScenarioFile : Plan.ScenarioFile;
  Bench.Seed = Options.Seed ? Options.Seed : Plan.Seed;
  Bench.TimeScale = Options.TimeScale.value_or(Plan.TimeScale.value_or(TTimeScale{}));
  return Bench;
}

// The plan's engineer, customer and site, each given on the command line standing over it.
TServiceParty PartyOf(const TVisitPlan& Plan, const TVisitOptions& Options) {
  const auto Either = [](const std::string& Given, const std::string& Planned) {
    return Given.empty() ? Planned : Given;
  };
  return {Either(Options.Party.Engineer, Plan.Party.Engineer),
          Either(Options.Party.Customer, Plan.Party.Customer),
          Either(Options.Party.Site, Plan.Party.Site)};
}

}  // namespace

std::filesystem::path RunFolderRecord(const std::filesystem::path& Parent,
                                      const TCheckChoice& Check) {
  constexpr int Tries = 100;
  const std::string Name = DefaultRunFolder();
  for (int N = 1; N <= Tries; ++N) {
    const auto Folder = Parent / (N == 1 ? Name : Name + "-" + std::to_string(N));
    std::error_code Error;
    if (std::filesystem::create_directory(Folder, Error)) {
      TVisitEntry Single;
      Single.N = 1;
      Single.Check = Check;
      return Folder / Single.RecordName();
    }
    if (Error) {
      throw EHostError("cannot make the record's folder " + Folder.string() + ": " +
                       Error.message() +
                       " (--record FILE keeps it elsewhere, --no-record keeps none)");
    }
  }
  throw EHostError("cannot make the record's folder: " + Name + " to " + Name + "-" +
                   std::to_string(Tries) + " are all taken");
}

int RunCheck(const TLoadedModule& Module, const TRunOptions& Options, std::ostream& Out) {
  TInterrupts Interrupts;
  TScreenSwitch Screen;
  const TSignalGuard Signals(Interrupts, LeaveScreenAtOnce(Screen));  // before any other thread
  TServiceBench Bench(Options.Bench);
  TRecorder Recorder(Bench.Clock());
  const auto Record = RecordOf(Options);
  if (Record) {
    Recorder.AddSink(RecordFileSink(*Record));
  }
  const bool Scripted = Options.Answers.has_value();
  const bool Panel = WantsPanel(Options.Terminal, Scripted);
  const auto Display = MakeDisplay(Out, DisplaySettings(Options.Terminal, Panel, Scripted, Screen),
                                   Options.Check, Bench);
  if (!Panel) {
    Recorder.AddSink(
        InputEcho([&Display = *Display](const std::string& Token) { Display.Given(Token); }));
  }
  const TFrontEndHooks Hooks(Interrupts, *Display);
  std::unique_ptr<IEngineerSource> Source;
  if (Options.Answers) {
    Source = std::make_unique<TScriptSource>(*Options.Answers);
  } else {
    Source = std::make_unique<TTerminalSource>(Panel);
  }
  TRunEngine Engine(Bench, Module);
  TRunPlan Plan;
  if (Options.Repeat) {
    Plan.Runs = *Options.Repeat;
    Plan.OfferMore = false;
  }
  const TRunResult Result =
      Engine.Run(Options.Check, {*Display, *Source, Recorder, Interrupts}, Plan);
  Display->Ending(EndingOf(Result, Record));
  PrintRuns(Out, Result);
  return ExitStatus(Result);
}

int RunVisit(const TLoadedModule& Module, const TCatalogue& Catalogue, const TVisitOptions& Options,
             std::ostream& Out) {
  const TVisitPlan Plan = LoadVisitPlan(Options.PlanFile);
  auto Checks = PlanChecks(Plan, Module.Classes(), Catalogue);
  const std::filesystem::path Folder = Options.Folder.value_or(DefaultVisitFolder());
  if (Options.Bench.Instrument && Plan.ScenarioFile) {
    Out << "Note: the plan's scenario " << Plan.ScenarioFile->string()
        << " is not used: the instrument in its own process runs the state it was started with\n";
  }

  // One style for the whole visit: the panel only where the engineer answers.
  const bool Scripted = std::all_of(Checks.begin(), Checks.end(),
                                    [](const TVisitEntry& E) { return E.Answers.has_value(); });
  TInterrupts Interrupts;
  TScreenSwitch Screen;
  const TSignalGuard Signals(Interrupts, LeaveScreenAtOnce(Screen));  // before any other thread
  TServiceBench Bench(VisitBench(Options, Plan));
  TVisit Visit(Module, {Options.PlanFile.string(), Folder, PartyOf(Plan, Options), Options.Date},
               std::move(Checks));
  TTerminalVisit FrontEnd(Out, Options.Terminal, WantsPanel(Options.Terminal, Scripted), Interrupts,
                          Screen);
  const int Exit = Visit.Run(Bench, FrontEnd, Interrupts);
  PrintSummary(Out, Visit, Folder);
  return Exit;
}

}  // namespace solvane::host
