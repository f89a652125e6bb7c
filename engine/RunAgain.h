#pragma once

// "Run again?": whether the check runs once more on its object after a run.

#include "engine/BetweenRuns.h"
#include "engine/Outcome.h"

namespace solvane::engine {

// How the run before ended, and what was asked of the runs to come.
struct TRunEnded {
  TOutcome Outcome = TOutcome::Ended;
  bool Interrupted = false;  // a signal or a closed page ended it
  bool RepeatAsked = false;  // the engineer ended it to run the check again at once
  bool Planned = false;      // a run asked for in advance is still due
  bool Offer = false;        // the engineer may be offered another run
};

// After an error, an answer that does not fit or an interrupt the check runs no
// more. A repeat asked for (as the run was ended, in advance, or as it ended)
// runs it again; else, after a verdict and where offered, the engineer is asked
// and the next input decides.
bool RunsAgain(const TRunEnded& Ended, TBetweenRuns& Between);

}  // namespace solvane::engine
