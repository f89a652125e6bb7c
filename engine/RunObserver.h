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
  std::filesystem::path ExecutablePath() const override { return RunningExecutable(); }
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
  // failure left the check.
  TRunObserver(IRunView& View, TRecorder& Recorder, TEngineerDesk& Desk,
               const TCatalogueEntry* Entry, std::function<void(bool Failed)> WorkerFinished);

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
  // The display fields that showed a failed value during the run, by field,
  // each with the last value it failed with.
  std::vector<TFailedValue> FailedValues() const;
  // When the check gave its verdict, in the record's time; none before.
  std::optional<TClockMs> VerdictAt() const;
  // What the check said last of a failure (a level-100 trace), else its last
  // message to the engineer: why it returned without a verdict.
  std::string LastWord() const;

 private:
  void Ask(TPromptKind Kind);
  void KeepField(const std::string& Name, const TVariant& Value);
  void FollowControls(const std::string& Name, const TVariant& Value);

  IRunView& FView;
  TRecorder& FRecorder;
  TEngineerDesk& FDesk;
  const TCatalogueEntry* FEntry;
  std::function<void(bool Failed)> FWorkerFinished;
  std::atomic<bool> FFailed{false};
  mutable std::mutex FMutex;
  std::map<int, std::string> FFailedFields;  // the last value each field failed with
  std::string FFailure;
  std::optional<TClockMs> FVerdictAt;
  std::string FLastFailureTrace;
  std::string FLastMessage;
};

}  // namespace solvane::engine
