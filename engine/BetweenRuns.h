#pragma once

// What the engine asks the engineer once a run of the check is over (the
// judgement of a check without a verdict of its own, another run) and where
// the answers come from.

#include <functional>
#include <optional>

#include "engine/Answers.h"
#include "engine/EngineerSource.h"
#include "engine/Recorder.h"
#include "engine/RunView.h"

namespace solvane::engine {

struct TBetweenRuns {
  IRunView& View;
  TRecorder& Recorder;
  IEngineerSource& Source;
  // An input taken as the run ended, or after it, that is not used yet: it
  // belongs to what comes next (a repeat runs the check again).
  std::optional<TAnswer>& Held;
  // The next input, the held one first; waits and hand actions are carried out
  // meanwhile. None once the source has run out.
  std::function<std::optional<TAnswer>()> NextInput;
};

}  // namespace solvane::engine
