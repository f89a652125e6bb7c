#include "host/DisplayEvents.h"

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "engine/OutcomeWords.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/TerminalText.h"

namespace solvane::host {

namespace {
constexpr std::size_t MaxMessages = 100;
constexpr std::size_t MaxTraces = 400;

template <class T>
void Keep(std::deque<T>& Queue, T Item, std::size_t Max) {
  Queue.push_back(std::move(Item));
  while (Queue.size() > Max) {
    Queue.pop_front();
  }
}

// What each event changes of the state; the events that change nothing fall to
// the last overload.
class TApply {
 public:
  explicit TApply(TDisplayState& State) : FState(State) {}

  void operator()(const TFieldShown& E) { FState.Fields[E.Field] = {E.Text, E.Failed}; }
  void operator()(const TProgressSwitched& E) {
    FState.Progress = E.On ? std::optional<int>(0) : std::nullopt;
  }
  void operator()(const TProgressStep& E) { FState.Progress = E.Step; }
  void operator()(const TModuleStateShown& E) { FState.ModuleState = E.Text; }
  void operator()(const TInstructionGiven& E) {
    FState.Instruction = E.Text;
    FState.InstructionDone = false;
  }
  void operator()(const TMessageShown& E) { Message(E.Text); }
  void operator()(const TTraceWritten& E) { Keep(FState.Traces, {E.Level, E.Text}, MaxTraces); }
  void operator()(const TQuestionAsked& E) {
    FState.Prompt = E.Question;
    if (FState.Status == TRunStatus::AwaitingJudgement &&
        E.Question.Kind != engine::JudgementQuestion().Kind) {
      FState.Status = TRunStatus::Judged;  // a question after the judgement: it was given
    }
  }
  void operator()(const TQuestionClosed&) { FState.Prompt.reset(); }
  void operator()(const TBeeped& E) { Message("*beep* " + std::to_string(E.Frequency) + " Hz"); }
  void operator()(const TBarcodeScanned& E) { FState.Scanned = E.Code; }
  void operator()(const TVerdictGiven& E) {
    FState.Status = E.Passed ? TRunStatus::Passed : TRunStatus::Failed;
    FState.InstructionDone = true;
  }
  void operator()(const TJudgementAwaited&) {
    FState.Status = TRunStatus::AwaitingJudgement;
    FState.InstructionDone = true;
  }
  void operator()(const TNoted& E) { Message(E.Text); }
  void operator()(const TErrorRaised& E) { Message(E.Text); }
  void operator()(const TErrorDialogShown& E) { Message("ERROR: " + E.Text); }
  void operator()(const TObjectShown& E) {
    FState.Object = E.Lines;
    FState.FilterTable = FState.FilterTable || E.Filters;
  }
  void operator()(const TTraceLevelSet& E) {
    FState.MinTraceLevel = E.Level;
    Message(TraceLevelNote(E.Level));
  }
  void operator()(const TInputTyped& E) { FState.Input = E.Input; }
  void operator()(const TPageTurned&) { ++FState.ObjectPage; }
  void operator()(const TVisitProgressShown& E) { FState.VisitProgress = E.Progress; }
  void operator()(const TRunEnded& E) {
    const engine::TRunOutcome& O = E.Ending.Outcome;
    FState.Prompt.reset();
    FState.Input.clear();
    FState.Progress.reset();
    FState.Outcome = engine::OutcomeText(O);
    FState.Status = engine::ExitStatus(O) == engine::ExitPassed ? TRunStatus::EndedPassed
                                                                : TRunStatus::EndedNotPassed;
    FState.InstructionDone = true;
    FState.Ending = EndingLines(E.Ending);
  }
  template <class TEvent>
  void operator()(const TEvent&) {}

 private:
  void Message(std::string Text) { Keep(FState.Messages, std::move(Text), MaxMessages); }

  TDisplayState& FState;
};
}  // namespace

TDisplayEvent ValueEvent(const std::string& Name, const TVariant& Value) {
  std::string Text = VariantToText(Value);
  if (const auto Field = Property::DisplayFieldOf(Name)) {
    return TFieldShown{Field->Field, std::move(Text), Field->Failed};
  }
  if (Name == Property::EnableProgress) {
    return TProgressSwitched{Property::IsOn(Value)};
  }
  if (Name == Property::ProgressStep) {
    const auto* Step = std::get_if<std::int64_t>(&Value);
    return TProgressStep{Step != nullptr ? static_cast<int>(*Step) : std::atoi(Text.c_str())};
  }
  if (Name == Property::EnableBarcodeScanning) {
    return TBarcodeScanningSwitched{};
  }
  if (Name == Property::ModuleState) {
    return TModuleStateShown{std::move(Text)};
  }
  return TValueShown{Name, std::move(Text)};
}

std::string TraceLevelNote(int Level) {
  return "traces of level " + std::to_string(Level) + " and up are shown";
}

std::string ClockSeconds(double Ms) {
  std::ostringstream S;
  S << std::fixed << std::setprecision(1) << Ms / 1000.0 << " s";
  return S.str();
}

std::vector<std::string> EndingLines(const TRunEnding& E) {
  const engine::TRunOutcome& O = E.Outcome;
  std::vector<std::string> Lines;
  std::string Outcome = engine::OutcomeText(O);
  const int Exit = engine::ExitStatus(O.Outcome);
  if (!O.Reason.empty() && Exit != engine::ExitPassed && Exit != engine::ExitFailed) {
    Outcome += ": " + O.Reason;
  }
  Lines.push_back("== " + Outcome + " (exit " + std::to_string(engine::ExitStatus(O)) + ")");
  if (O.Judgement && !O.Judgement->Note.empty()) {
    Lines.push_back("   note: " + O.Judgement->Note);
  }
  for (const auto& F : O.FailedValues) {
    Lines.push_back("   failed: " + engine::FailedValueText(F));
  }
  Lines.push_back("   duration: " + ClockSeconds(O.DurationMs) + " of clock time");
  Lines.push_back("   record: " +
                  (E.Record.empty() ? std::string("none kept (--no-record)") : E.Record));
  return Lines;
}

void WriteError(const std::string& Text) {
  std::cerr << "solvane: " << Printable(Text) << std::endl;
}

void TDisplayState::Apply(const TDisplayEvent& Event) {
  std::visit(TApply(*this), Event);
}

std::string TDisplayState::StatusText() const {
  switch (Status) {
    case TRunStatus::Running:
      return "running";
    case TRunStatus::Passed:
      return OutcomeWord::Passed;
    case TRunStatus::Failed:
      return OutcomeWord::Failed;
    case TRunStatus::AwaitingJudgement:
      return "ended; waiting for your judgement";
    case TRunStatus::Judged:
      return "ended; judged";
    case TRunStatus::EndedPassed:
    case TRunStatus::EndedNotPassed:
      break;
  }
  return Outcome;
}

// A failed verdict stays uncoloured until the run has ended: what follows it
// (a reset, a failing end) may still change how the run ends.
TLineStyle TDisplayState::StatusStyle() const {
  switch (Status) {
    case TRunStatus::Passed:
    case TRunStatus::EndedPassed:
      return TLineStyle::Passed;
    case TRunStatus::EndedNotPassed:
      return TLineStyle::Failed;
    case TRunStatus::Running:
    case TRunStatus::Failed:
    case TRunStatus::AwaitingJudgement:
    case TRunStatus::Judged:
      break;
  }
  return TLineStyle::Normal;
}

bool TDisplayState::Judging() const {
  return Status == TRunStatus::AwaitingJudgement || Status == TRunStatus::Judged;
}

bool TDisplayState::Ended() const {
  return Status == TRunStatus::EndedPassed || Status == TRunStatus::EndedNotPassed;
}

std::string TDisplayState::FieldLabel(int Field) const {
  if (Entry != nullptr && Field >= 1 && Field <= static_cast<int>(Entry->Fields.size())) {
    return Entry->Fields[static_cast<std::size_t>(Field - 1)];
  }
  return "Field " + std::to_string(Field);
}

std::string TDisplayState::ModuleStateLabel() const {
  return Entry != nullptr ? Entry->ModuleStateLabel : engine::TCatalogueEntry().ModuleStateLabel;
}

}  // namespace solvane::host
