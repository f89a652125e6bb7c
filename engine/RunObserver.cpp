#include "engine/RunObserver.h"

#include <algorithm>
#include <cctype>

#include "engine/ObjectText.h"
#include "platform/jobs/Filters.h"
#include "platform/jobs/Properties.h"

namespace solvane::engine {

namespace {
constexpr const char* ScanQuestion =
    "Scan a barcode: type it, or scan:CODE; end the check when done [CODE | end]";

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

// Whether a shown value carries a reading: "1180", "0.24%", not "--".
bool HoldsAFigure(const std::string& Text) {
  return std::any_of(Text.begin(), Text.end(),
                     [](unsigned char C) { return std::isdigit(C) != 0; });
}
}  // namespace

TRunObserver::TRunObserver(IRunView& View, TRecorder& Recorder, TEngineerDesk& Desk,
                           const TCatalogueEntry* Entry,
                           std::function<void(bool Failed)> WorkerFinished)
    : FView(View),
      FRecorder(Recorder),
      FDesk(Desk),
      FEntry(Entry),
      FWorkerFinished(std::move(WorkerFinished)) {}

void TRunObserver::OnValue(const std::string& Name, const TVariant& Value) {
  FRecorder.Notify(Name, Value);
  KeepField(Name, Value);
  if (Name == Property::ShowErrorDialog) {
    FView.ErrorDialog(VariantToText(Value));
  } else {
    FView.Value(Name, Value);
  }
  FollowControls(Name, Value);
}

void TRunObserver::KeepField(const std::string& Name, const TVariant& Value) {
  const auto Field = Property::DisplayFieldOf(Name);
  if (!Field) {
    return;
  }
  std::lock_guard G(FMutex);
  if (Field->Failed) {
    FFailedFields[Field->Field] = VariantToText(Value);
    return;
  }
  // A failed value stays failed once overwritten, unless it was only the sign
  // that nothing was judged yet ("--" before the first reading).
  const auto Kept = FFailedFields.find(Field->Field);
  if (Kept != FFailedFields.end() && !HoldsAFigure(Kept->second)) {
    FFailedFields.erase(Kept);
  }
}

// The controls the check switches: scanning mode and the next-step control.
void TRunObserver::FollowControls(const std::string& Name, const TVariant& Value) {
  if (Name == Property::EnableBarcodeScanning) {
    FRecorder.Prompt("scan");
    FView.Prompt(ScanQuestion);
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

void TRunObserver::OnInstruction(int Id, const std::string& Text) {
  FRecorder.Instruction(Id, Text);
  FView.Instruction(Id, Text);
}

void TRunObserver::OnUserMessage(const std::string& Text) {
  {
    std::lock_guard G(FMutex);
    FLastMessage = Text;
  }
  FRecorder.User(Text);
  FView.Message(Text);
}

void TRunObserver::OnTrace(int Level, const std::string& Text) {
  if (Level >= TraceLevel::Failure) {
    std::lock_guard G(FMutex);
    FLastFailureTrace = Text;
  }
  FRecorder.Trace(Level, Text);
  FView.Trace(Level, Text);
}

void TRunObserver::OnObject(const TObject& Object) {
  if (const auto* Filters = dynamic_cast<const TOrbFilters*>(&Object)) {
    Editor.Keep(*Filters);
    ShowFilters();
    return;
  }
  const std::vector<std::string> Lines = ObjectLines(Object);
  FRecorder.Object(Object.ClassName(), Lines);
  FView.Object(Lines);
}

// A filter set is shown as the engineer's editable table, once, in place of the
// object's own lines; the record keeps it as shown, after every edit too.
void TRunObserver::ShowFilters() {
  FRecorder.Object(TOrbFilters().ClassName(), Editor.Lines(), Editor.Fields());
  FView.Filters(Editor.Table());
}

void TRunObserver::BeginRun() {
  FFailed = false;
  std::lock_guard G(FMutex);
  FFailedFields.clear();
  FVerdictAt.reset();
  FLastFailureTrace.clear();
  FLastMessage.clear();
}

void TRunObserver::OnDone(bool Passed) {
  {
    std::lock_guard G(FMutex);
    FVerdictAt = FVerdictAt.value_or(FRecorder.Elapsed());
  }
  FRecorder.Done(Passed);
  FView.Verdict(Passed);
}

void TRunObserver::OnJobStateChanged(int State) {
  FRecorder.State(State);
  FView.JobState(State);
}

void TRunObserver::OnJobFailed(const std::string& Message) {
  {
    std::lock_guard G(FMutex);
    FFailure = Message;
  }
  FFailed = true;
  FRecorder.Error(Message);
  FView.Error("the check stopped with an error: " + Message);
}

void TRunObserver::OnJobFinished() {
  FRecorder.Finished();
  FWorkerFinished(FFailed);
}

// Primary messages come up as an error box, secondary ones as a note.
void TRunObserver::OnFrameworkMessage(const TFrameworkMessage& Message) {
  FRecorder.Message(Message);
  if (Message.Kind == TFrameworkMessage::TKind::Primary) {
    FView.ErrorDialog(Message.Caption + ": " + Message.Text);
  } else {
    FView.Note(Message.Caption + ": " + Message.Text);
  }
}

std::string TRunObserver::Failure() const {
  std::lock_guard G(FMutex);
  return FFailure;
}

std::vector<TFailedValue> TRunObserver::FailedValues() const {
  std::lock_guard G(FMutex);
  std::vector<TFailedValue> Out;
  for (const auto& [Field, Value] : FFailedFields) {
    const auto Index = static_cast<std::size_t>(Field - 1);
    const bool Labelled = FEntry != nullptr && Field >= 1 && Index < FEntry->Fields.size();
    Out.push_back({Field, Labelled ? FEntry->Fields[Index] : std::string(), Value});
  }
  return Out;
}

std::optional<TClockMs> TRunObserver::VerdictAt() const {
  std::lock_guard G(FMutex);
  return FVerdictAt;
}

std::string TRunObserver::LastWord() const {
  std::lock_guard G(FMutex);
  return FLastFailureTrace.empty() ? FLastMessage : FLastFailureTrace;
}

void TRunObserver::Ask(TPromptKind Kind) {
  FRecorder.Prompt(PromptKindName(Kind));
  FView.Prompt(PromptQuestion(Kind, FEntry));
  FDesk.Ask(Kind);
}

}  // namespace solvane::engine
