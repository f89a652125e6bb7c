#include "engine/RunObserver.h"

#include "engine/ObjectText.h"
#include "framework/Properties.h"
#include "platform/jobs/Filters.h"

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
  if (const auto Field = Property::DisplayFieldOf(Name)) {
    std::lock_guard G(FMutex);
    FFields[Field->Field] = {VariantToText(Value), Field->Failed};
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
  FRecorder.User(Text);
  FView.Message(Text);
}

void TRunObserver::OnTrace(int Level, const std::string& Text) {
  FRecorder.Trace(Level, Text);
  FView.Trace(Level, Text);
}

void TRunObserver::OnObject(const TObject& Object) {
  const std::vector<std::string> Lines = ObjectLines(Object);
  FRecorder.Object(Object.ClassName(), Lines);
  FView.Object(Lines);
  if (const auto* Filters = dynamic_cast<const TOrbFilters*>(&Object)) {
    Editor.Keep(*Filters);
    ShowFilters();
  }
}

void TRunObserver::ShowFilters() {
  for (const auto& Line : Editor.Table()) {
    FView.Note(Line);
  }
}

void TRunObserver::BeginRun() {
  FFailed = false;
  std::lock_guard G(FMutex);
  FFields.clear();
}

void TRunObserver::OnDone(bool Passed) {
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
  for (const auto& [Field, Shown] : FFields) {
    if (Shown.second) {
      Out.push_back({Field, Shown.first});
    }
  }
  return Out;
}

void TRunObserver::Ask(TPromptKind Kind) {
  FRecorder.Prompt(PromptKindName(Kind));
  FView.Prompt(PromptQuestion(Kind, FEntry));
  FDesk.Ask(Kind);
}

}  // namespace solvane::engine
