#include "engine/RunAgain.h"

#include "engine/Question.h"

namespace solvane::engine {

namespace {

// After a verdict the engineer may run the check again: an input left over from
// the run, or the next one the source gives, decides.
bool EngineerAsksAgain(TBetweenRuns& Between) {
  if (!Between.Held && !Between.Source.Scripted()) {
    Between.Recorder.Prompt(RepeatQuestion());
    Between.View.Prompt(RepeatQuestion());
  }
  const std::optional<TAnswer> Input = Between.NextInput();
  if (!Input || Input->Kind != TAnswer::TKind::Repeat) {
    return false;
  }
  Between.Recorder.Answer(Input->Text);
  return true;
}

}  // namespace

bool RunsAgain(const TRunEnded& Ended, TBetweenRuns& Between) {
  const TOutcome Outcome = Ended.Outcome;
  const bool Broken = Outcome == TOutcome::CheckError || Outcome == TOutcome::AnswerError ||
                      Outcome == TOutcome::HostError;
  if (Broken || Ended.Interrupted) {
    return false;
  }
  if (Ended.RepeatAsked || Ended.Planned) {
    return true;
  }
  if (Between.Held && Between.Held->Kind == TAnswer::TKind::Repeat) {
    // The engineer asked for it as the run ended.
    Between.Recorder.Answer(Between.Held->Text);
    Between.Held.reset();
    return true;
  }
  const int Exit = ExitStatus(Outcome);
  const bool Verdict = Exit == ExitPassed || Exit == ExitFailed;
  return Verdict && Ended.Offer && EngineerAsksAgain(Between);
}

}  // namespace solvane::engine
