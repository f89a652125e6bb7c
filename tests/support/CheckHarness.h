#pragma once

// A check on a scripted instrument with a virtual clock: what it publishes is
// kept as readable lines, in order, for exact-sequence tests.
//
//   TCheckHarness H;
//   H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", ...);
//   auto Check = H.Make<TCheckPowerSupply>(1101);
//   Check->Execute();                       // ExecuteCheck on this thread
//   EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 1", ...));

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/Registry.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/JobContext.h"
#include "platform/jobs/UiLoop.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {

// Keeps every report of a check as one line:
//   "notify OutputValue1=5.0"  (text values as they are; "bool:true", "int:4", "real:1.5")
//   "instruction 1", "user Measuring completed", "trace 50 Power5V: 5012",
//   "object TOrbFilters", "prompt yesno", "done passed" / "done failed",
//   "state 3", "failed <message>", "beep 880 150",
//   "message primary 640002001 <caption>: <text>"
class TEventLog final : public IJobObserver {
 public:
  void OnValue(const std::string& Name, const TVariant& Value) override;
  void OnInstruction(int Id, const std::string& Text) override;
  void OnUserMessage(const std::string& Text) override;
  void OnTrace(int Level, const std::string& Text) override;
  void OnObject(const TObject& Object) override;
  void OnPrompt(TPromptKind Kind) override;
  void OnDone(bool Passed) override;
  void OnJobStateChanged(int State) override;
  void OnJobFailed(const std::string& Message) override;
  // "message primary 640002001 <caption>: <text>"
  void OnFrameworkMessage(const TFrameworkMessage& Message) override;
  void Add(std::string Line);

  std::vector<std::string> Lines() const;
  // Only the lines that start with Prefix ("notify", "trace 100", ...).
  std::vector<std::string> Lines(const std::string& Prefix) const;
  std::vector<std::pair<std::string, TVariant>> Values() const;
  void Clear();

 private:
  mutable std::mutex FMutex;
  std::vector<std::string> FLines;
  std::vector<std::pair<std::string, TVariant>> FValues;
};

// Beeps go into the log (and take their time on the clock).
class TLoggingOs final : public IOsServices {
 public:
  TLoggingOs(TEventLog& Log, IClock& Clock) : IOsServices(Clock), FLog(Log) {}
  std::filesystem::path ExecutablePath() const override { return Executable; }
  std::filesystem::path Executable = "/opt/solvane/solvane";
  bool HasHighResolutionCounter() const override { return HighResolutionCounter; }
  // False: the platform has no high-resolution performance counter.
  bool HighResolutionCounter = true;

 protected:
  void Sound(int Frequency, int DurationMs) override;

 private:
  TEventLog& FLog;
};

class TCheckHarness {
 public:
  // AutoAdvance: a sleeping worker moves the clock straight to its deadline.
  // Instrument: where the checks' commands go instead of the scripted link.
  explicit TCheckHarness(bool AutoAdvance = true, IInstrumentLink* Instrument = nullptr);

  template <class TCheck>
  std::unique_ptr<TCheck, TCheckDeleterOf<TCheck>> Make(int Number) {
    TCheckPtrOf<TCheck> Check = MakeCheckOf<TCheck>(Number, Context);
    Check->Attach(&Log);
    Check->SetResponseObject(&Response);
    return Check;
  }

  TVirtualClock Clock;
  TUiLoop Ui{Clock};
  TScriptedLink Link{Clock};
  TInstructionTexts Texts;
  TEventLog Log;
  TLoggingOs Os{Log, Clock};
  TJobContext Context;
  TResponseObject Response;
};

}  // namespace solvane::test
