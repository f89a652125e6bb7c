#pragma once

// Everything the check reports goes to the view, the record and the engineer's
// desk; beeps go through the host's OS services.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/EngineerDesk.h"
#include "engine/FilterEditor.h"
#include "engine/Outcome.h"
#include "engine/Recorder.h"
#include "engine/RunView.h"
#include "platform/jobs/JobContext.h"
#include "platform/jobs/Subject.h"

namespace solvane::engine {

// Beeps reach the engineer and the record.
class TRunOs final : public IOsServices {
 public:
  TRunOs(IRunView& View, TRecorder& Recorder, IClock& Clock, bool HighResolutionCounter)
      : IOsServices(Clock),
        FView(View),
        FRecorder(Recorder),
        FHighResolutionCounter(HighResolutionCounter) {}
  bool HasHighResolutionCounter() const override { return FHighResolutionCounter; }

 protected:
  void Sound(int Frequency, int DurationMs) override {
    FView.Beep(Frequency, DurationMs);
    FRecorder.Beep(Frequency, DurationMs);
  }

 private:
  IRunView& FView;
  TRecorder& FRecorder;
  bool FHighResolutionCounter;
};

class TRunObserver final : public IJobObserver {
 public:
  // WorkerFinished is called when ExecuteCheck has returned, with whether a
  // failure left the check; Alarmed when the check shows its error state or
  // asks for an error box, with what it showed.
  TRunObserver(IRunView& View, TRecorder& Recorder, TEngineerDesk& Desk,
               const TCatalogueEntry* Entry, std::function<void(bool Failed)> WorkerFinished,
               std::function<void(const std::string& What)> Alarmed);

  void OnValue(const std::string& Name, const TVariant& Value) override;
  void OnInstruction(int Id, const std::string& Text) override;
  void OnUserMessage(const std::string& Text) override;
  void OnTrace(int Level, const std::string& Text) override;
  void OnObject(const TObject& Object) override;
  void OnPrompt(TPromptKind Kind) override { Ask(Kind); }
  void OnDone(bool Passed) override;
  void OnJobStateChanged(int State) override;
  void OnJobFailed(const std::string& Message) override;
  void OnJobFinished() override;
  void OnFrameworkMessage(const TFrameworkMessage& Message) override;

  // The filter set the engineer sees and edits (filter:... inputs).
  TFilterEditor Editor;
  void ShowFilters();

  // A new run of the same check begins: no failure and no field value of the
  // run before counts for it.
  void BeginRun();
  bool Failed() const { return FFailed; }
  // What the failure that left the check said; empty without one.
  std::string Failure() const;
  // The catalogue's entry of the check, or null.
  const TCatalogueEntry* Entry() const { return FEntry; }
  // The values display fields showed as failed during the run, by field: the
  // last of each field, or of each item of a field that shows several ("[3]
  // 29931"), with the value an adjusted field passed with at the end.
  std::vector<TFailedValue> FailedValues() const;
  // The failed values of the fields that still show a failed value, else all:
  // what the verdict failed on.
  std::vector<TFailedValue> StandingFailures() const;
  // When the check gave its verdict, in the record's time; none before.
  std::optional<TClockMs> VerdictAt() const;
  // The first failure the check traced (level 100) before its verdict: a
  // cause, not a closing step traced after it.
  std::string FirstFailure() const;
  // The check's last message to the engineer.
  std::string LastMessage() const;

 private:
  void Ask(TPromptKind Kind);
  void KeepField(const std::string& Name, const TVariant& Value);
  void FollowControls(const std::string& Name, const TVariant& Value);

  IRunView& FView;
  TRecorder& FRecorder;
  TEngineerDesk& FDesk;
  const TCatalogueEntry* FEntry;
  std::function<void(bool Failed)> FWorkerFinished;
  std::function<void(const std::string& What)> FAlarmed;
  std::atomic<bool> FFailed{false};
  mutable std::mutex FMutex;
  // A field's failed value, as it was shown.
  struct TFailedShown {
    int Field = 0;
    std::string Value;
  };
  // What a field shows now, and whether it is failed.
  struct TShown {
    std::string Value;
    bool Failed = false;
  };
  std::vector<TFailedShown> FFailedShown;  // in the order first shown
  std::map<int, TShown> FShownNow;
  std::string FFailure;
  std::optional<TClockMs> FVerdictAt;
  std::string FFirstFailure;
  std::string FLastMessage;
};

}  // namespace solvane::engine
