#pragma once

// The judgement of a check without a verdict of its own, once it was ended:
// whether the instrument behaved as the instruction describes.

#include <optional>

#include "engine/BetweenRuns.h"
#include "engine/Outcome.h"

namespace solvane::engine {

// The judgement given in advance (Planned), recorded; else the engineer's,
// asked for until an answer fits. None: no judgement (skipped, the answers ran
// out, an answer of a script did not fit, or the engineer moved on: a repeat
// or an end is held for what comes next).
std::optional<TJudgement> AskJudgement(TBetweenRuns& Between,
                                       const std::optional<TJudgement>& Planned);

}  // namespace solvane::engine
