#include "engine/RunObserver.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "engine/ObjectText.h"
#include "platform/jobs/DiagnosticJob.h"
#include "platform/jobs/Filters.h"
#include "platform/jobs/Properties.h"

namespace solvane::engine {

namespace {
// "[3]" of "[3] 29931": the item of a field that shows the values of several
// (a filter position, say); empty for a field that shows one quantity.
std::string ItemOf(const std::string& Text) {
  const auto Close = Text.find(']');
  return Text.rfind('[', 0) == 0 && Close != std::string::npos ? Text.substr(0, Close + 1) : "";
}

// Whether a shown value carries a reading: "1180", "0.24%", not "--".
bool HoldsAFigure(const std::string& Text) {
  return std::any_of(Text.begin(), Text.end(),
                     [](unsigned char C) { return std::isdigit(C) != 0; });
}
}  // namespace

TRunObserver::TRunObserver(IRunView& View, TRecorder& Recorder, TEngineerDesk& Desk,
                           const TCatalogueEntry* Entry,
                           std::function<void(bool Failed)> WorkerFinished,
                           std::function<void(const std::string& What)> Alarmed)
    : FView(View),
      FRecorder(Recorder),
      FDesk(Desk),
      FEntry(Entry),
      FWorkerFinished(std::move(WorkerFinished)),
      FAlarmed(std::move(Alarmed)) {}

void TRunObserver::OnValue(const std::string& Name, const TVariant& Value) {
  FRecorder.Notify(Name, Value);
  if (Property::FieldDetailOf(Name)) {
    return;  // kept in the record with its field; the screen shows the field itself
  }
  KeepField(Name, Value);
  if (Name == Property::ShowErrorDialog) {
    FAlarmed("error box: " + VariantToText(Value));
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
  const std::string Text = VariantToText(Value);
  std::lock_guard G(FMutex);
  FShownNow[Field->Field] = {Text, Field->Failed};
  // Each item of a field keeps the last value it failed with.
  const auto Kept = std::find_if(FFailedShown.begin(), FFailedShown.end(), [&](const auto& F) {
    return F.Field == Field->Field && ItemOf(F.Value) == ItemOf(Text);
  });
  if (Field->Failed) {
    Kept == FFailedShown.end() ? FFailedShown.push_back({Field->Field, Text})
                               : void(Kept->Value = Text);
    return;
  }
  // A failed value stays failed once overwritten, unless it was only the sign
  // that nothing was judged yet ("--" before the first reading).
  if (Kept != FFailedShown.end() && !HoldsAFigure(Kept->Value)) {
    FFailedShown.erase(Kept);
  }
}

// The controls the check switches: scanning mode and the next-step control.
void TRunObserver::FollowControls(const std::string& Name, const TVariant& Value) {
  if (Name == Property::EnableBarcodeScanning) {
    const TQuestion Scan = ScanQuestion();
    FRecorder.Prompt(Scan);
    FView.Prompt(Scan);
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
    if (FFirstFailure.empty() && !FVerdictAt) {
      FFirstFailure = Text;
    }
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
  // A filter set a response carries is kept with its fields, for a page to lay out.
  const auto Carried = CarriedFilterSet(Object);
  const std::vector<std::string> Lines = ObjectLines(Object);
  FRecorder.Object(Object.ClassName(), Lines, Carried ? FilterSetFields(*Carried) : nullptr);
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
  FFailedShown.clear();
  FShownNow.clear();
  FVerdictAt.reset();
  FFirstFailure.clear();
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
  if (State == JobStateTimerFailed) {
    FAlarmed("the check showed its error state: a timed step failed");
  }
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
  for (const auto& [Field, Value] : FFailedShown) {
    const auto Index = static_cast<std::size_t>(Field - 1);
    const bool Labelled = FEntry != nullptr && Field >= 1 && Index < FEntry->Fields.size();
    TFailedValue Failed;
    Failed.Field = Field;
    Failed.Label = Labelled ? FEntry->Fields[Index] : std::string();
    Failed.Value = Value;
    // In a check that adjusts the instrument, a field whose last value passed
    // was found failed and adjusted.
    const TShown& Now = FShownNow.at(Field);
    if (FEntry != nullptr && FEntry->Adjusts && !Now.Failed && HoldsAFigure(Now.Value) &&
        ItemOf(Now.Value) == ItemOf(Value)) {
      Failed.After = Now.Value;
    }
    Out.push_back(std::move(Failed));
  }
  // By field, each field's values in the order shown.
  std::stable_sort(Out.begin(), Out.end(),
                   [](const TFailedValue& A, const TFailedValue& B) { return A.Field < B.Field; });
  return Out;
}

std::vector<TFailedValue> TRunObserver::StandingFailures() const {
  std::vector<TFailedValue> All = FailedValues();
  std::vector<TFailedValue> Standing;
  {
    std::lock_guard G(FMutex);
    std::copy_if(All.begin(), All.end(), std::back_inserter(Standing),
                 [&](const TFailedValue& F) { return FShownNow.at(F.Field).Failed; });
  }
  return Standing.empty() ? All : Standing;
}

std::optional<TClockMs> TRunObserver::VerdictAt() const {
  std::lock_guard G(FMutex);
  return FVerdictAt;
}

std::string TRunObserver::FirstFailure() const {
  std::lock_guard G(FMutex);
  return FFirstFailure;
}

std::string TRunObserver::LastMessage() const {
  std::lock_guard G(FMutex);
  return FLastMessage;
}

void TRunObserver::Ask(TPromptKind Kind) {
  const TQuestion Question = CheckQuestion(Kind, FEntry);
  FRecorder.Prompt(Question);
  FView.Prompt(Question);
  FDesk.Ask(Kind);
}

}  // namespace solvane::engine
