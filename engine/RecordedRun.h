#pragma once

// One check run with a record file of its own, as a visit runs each of its
// checks and the station its single check: the recorder with its file and the
// front end's sinks, the front end's view, the engineer or the answers given
// in advance, and the engine. The one wiring both share.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Answers.h"
#include "engine/Bench.h"
#include "engine/EngineerSource.h"
#include "engine/Recorder.h"
#include "engine/RunEngine.h"
#include "engine/RunView.h"
#include "engine/SignalGuard.h"

namespace solvane::engine {

// What a front end lends one recorded run.
class IRecordedFrontEnd {
 public:
  virtual ~IRecordedFrontEnd() = default;
  // The recorder, its file open, before its first line: a front end may add a
  // sink.
  virtual void Recording(TRecorder& /*Recorder*/) {}
  // The run's view, as the check begins.
  virtual std::unique_ptr<IRunView> View(TServiceBench& Bench) = 0;
  // The engineer at the front end, when no answers are given in advance.
  virtual IEngineerSource& Engineer() = 0;
};

struct TRecordedCheck {
  TCheckChoice Check;
  std::filesystem::path Record;  // the record file
  // Answers given in advance by a plan; none: the engineer answers.
  std::optional<std::vector<TAnswer>> Answers;
  TRunPlan Plan;
};

struct TRecordedRun {
  TRunResult Result;               // as the engine gave it: final
  std::unique_ptr<IRunView> View;  // to show how it ended
};

// Runs the check on the engine's bench. Throws when the record file cannot be
// opened: the check did not run then.
TRecordedRun RunRecorded(TRunEngine& Engine, const TRecordedCheck& Check,
                         IRecordedFrontEnd& FrontEnd, TInterrupts& Interrupts);

}  // namespace solvane::engine
