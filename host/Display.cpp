#include "host/Display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "host/LineRenderer.h"
#include "platform/jobs/DiagnosticJob.h"

namespace solvane::host {

TTerminalSize StdoutTerminalSize() {
  winsize Size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0 || Size.ws_col == 0 || Size.ws_row == 0) {
    return {};
  }
  return {Size.ws_col, Size.ws_row};
}

TDisplay::TDisplay(std::ostream& Out, TRunTitle Title, const engine::TCatalogueEntry* Entry,
                   TDisplaySettings Settings)
    : FOut(Out) {
  FState.Title = std::move(Title);
  FState.Entry = Entry;
  FState.MinTraceLevel = Settings.MinTraceLevel;
  if (Settings.Panel) {
    FRenderer = std::make_unique<TPanelRenderer>(
        FOut, FMutex, FState,
        TPanelSettings{std::move(Settings.Size), Settings.RedrawInterval,
                       Settings.Screen != nullptr ? *Settings.Screen : FOwnScreen},
        [this] { CheckOutput(); });
  } else {
    FRenderer = std::make_unique<TLineRenderer>(FOut, FState, Settings.EchoInputs,
                                                std::move(Settings.Size));
  }
  Show(TRunStarted{});
}

TDisplay::~TDisplay() = default;

void TDisplay::Take(const TDisplayEvent& Event) {
  FState.Apply(Event);
  FRenderer->Show(Event);
}

void TDisplay::Show(const TDisplayEvent& Event) {
  {
    const std::lock_guard G(FMutex);
    Take(Event);
  }
  CheckOutput();
}

void TDisplay::SetInstrumentView(std::function<std::string()> View) {
  {
    const std::lock_guard G(FMutex);
    FState.InstrumentView = std::move(View);
    Take(TInstrumentChanged{});
  }
  CheckOutput();
}

void TDisplay::Refresh() {
  Show(TInstrumentChanged{});
}

void TDisplay::Value(const std::string& Name, const TVariant& Value) {
  Show(ValueEvent(Name, Value));
}

void TDisplay::Instruction(int Id, const std::string& Text) {
  Show(TInstructionGiven{Id, Text});
}

void TDisplay::Message(const std::string& Text) {
  Show(TMessageShown{Text});
}

void TDisplay::Trace(int Level, const std::string& Text) {
  Show(TTraceWritten{Level, Text});
}

void TDisplay::Prompt(const engine::TQuestion& Question) {
  Show(TQuestionAsked{Question});
}

void TDisplay::ClearPrompt() {
  Show(TQuestionClosed{});
}

// The terminal's bell rings whichever way the run is shown.
void TDisplay::Beep(int Frequency, int DurationMs) {
  {
    const std::lock_guard G(FMutex);
    FOut << '\a';
    Take(TBeeped{Frequency, DurationMs});
  }
  CheckOutput();
}

void TDisplay::Scanned(const std::string& Code) {
  Show(TBarcodeScanned{Code});
}

void TDisplay::Verdict(bool Passed) {
  Show(TVerdictGiven{Passed});
}

void TDisplay::AwaitJudgement() {
  Show(TJudgementAwaited{});
}

void TDisplay::Note(const std::string& Text) {
  Show(TNoted{Text});
}

void TDisplay::Error(const std::string& Text) {
  Show(TErrorRaised{Text});
}

void TDisplay::ErrorDialog(const std::string& Text) {
  Show(TErrorDialogShown{Text});
}

// The state byte means something to the engineer only as what went wrong.
void TDisplay::JobState(int State) {
  std::string Text = "job state " + std::to_string(State);
  if (State == JobStateTimerFailed) {
    Text = "the check's timed work failed (" + Text + ")";
  }
  Show(TNoted{Text});
}

void TDisplay::ShowObject(const std::vector<std::string>& Lines, bool Filters) {
  Show(TObjectShown{Lines, Filters});
}

void TDisplay::Object(const std::vector<std::string>& Lines) {
  ShowObject(Lines, false);
}

void TDisplay::Filters(const std::vector<std::string>& Table) {
  ShowObject(Table, true);
}

void TDisplay::Typing(const std::string& Input) {
  Show(TInputTyped{Input});
}

void TDisplay::TurnPage() {
  Show(TPageTurned{});
}

void TDisplay::TraceLevel(int Level) {
  Show(TTraceLevelSet{Level});
}

// Called from the record's sink, where ending the run over lost output would
// write to the record: the next event tells of it instead.
void TDisplay::Given(const std::string& Token) {
  const std::lock_guard G(FMutex);
  Take(TInputGiven{Token});
}

void TDisplay::OnOutputLost(std::function<void()> Lost) {
  {
    const std::lock_guard G(FMutex);
    FOutputLost = std::move(Lost);
  }
  CheckOutput();
}

void TDisplay::CheckOutput() {
  std::function<void()> Lost;
  {
    const std::lock_guard G(FMutex);
    if (FOut.good() || FLostReported || !FOutputLost) {
      return;
    }
    FLostReported = true;
    Lost = FOutputLost;
  }
  Lost();
}

void TDisplay::Ending(const TRunEnding& Ending) {
  {
    const std::lock_guard G(FMutex);
    FRenderer->Flush();
    Take(TRunEnded{Ending});
  }
  CheckOutput();
}

void TDisplay::SetVisitProgress(const std::string& Progress) {
  Show(TVisitProgressShown{Progress});
}

}  // namespace solvane::host
