#pragma once

// How the run of one check ended: one value, computed once by the engine from
// what the run did (the check's verdict, the engineer's end or judgement, a
// signal, an error, the instrument's errors), and rendered as it stands by the
// terminal, the station, the record, the visit file, the report and the exit
// status. docs/outcomes.md is its table.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/jobs/Clock.h"

namespace solvane::engine {

enum TExitCode : int {
  ExitPassed = 0,
  ExitFailed = 1,
  ExitNoVerdict = 2,
  ExitError = 3,
  // Passed, but the instrument answered with its error flag, raised or did not
  // answer on the way: the engineer has to look before signing.
  ExitInstrumentErrors = 4,
};

enum class TOutcome {
  Passed,            // the check gave its verdict: passed
  Failed,            // the check gave its verdict: failed
  PassedByEngineer,  // a check without a verdict of its own, judged good by the engineer
  FailedByEngineer,  // ... judged not good by the engineer
  NotJudged,         // ... ended normally, the engineer gave no judgement
  NoVerdict,         // a check that gives a verdict returned without one
  Ended,             // ended by the engineer (or the answers ran out) before its verdict
  Interrupted,       // a signal, or the page that drove it went away
  CheckError,        // a failure left the check
  AnswerError,       // a scripted answer did not fit the question
  HostError,         // the run could not be set up (module, scenario, files) or lost its record
};

// The engineer's judgement of a check that has no verdict of its own.
struct TJudgement {
  enum class TKind { Yes, No, Skip };
  TKind Kind = TKind::Skip;
  std::string Note;
  bool FromPlan = false;  // given in advance by the plan or the command line
};
// "yes", "no", "skip"; and back (none for another word).
const char* JudgementWord(TJudgement::TKind Kind);
std::optional<TJudgement::TKind> JudgementOf(const std::string& Word);

// A display field that showed a failed value during the run: the value it
// failed with, even when a later value overwrote it.
struct TFailedValue {
  int Field = 0;
  std::string Label;  // from the catalogue; empty when it names none
  std::string Value;
};
// "Bias value = 1180", or "field 1 = 1180" without a label; and several of
// them: "Bias value = 1180; field 3 = 0.2 %", empty for none.
std::string FailedValueText(const TFailedValue& Value);
std::string FailedValuesText(const std::vector<TFailedValue>& Values);

// A command the instrument answered with its error flag, raised or left
// unanswered; repeats of the same error are counted, not listed.
struct TInstrumentError {
  std::string Command;  // as the command layer names it: "TCtrlX.GetInternalState"
  std::string What;     // "answered with its error flag (code 5: ...)"
  int Count = 1;
};
// "GetInternalState answered with its error flag" (and "(3 times)"); and
// several of them, separated by "; ".
std::string InstrumentErrorText(const TInstrumentError& Error);
std::string InstrumentErrorsText(const std::vector<TInstrumentError>& Errors);

// What the engine knows when a run is over, from which the outcome follows.
struct TRunFacts {
  bool CheckFailed = false;                    // a failure left the check
  bool AnswerError = false;                    // a scripted answer did not fit
  bool HasVerdict = false;                     // the check called CheckDone before it was ended
  bool Passed = false;                         // ... with this verdict
  bool ReturnedBare = false;                   // ExecuteCheck returned by itself without a verdict
  bool Interrupted = false;                    // a signal or a closed page ended the run
  bool EndedToRepeat = false;                  // the engineer ended it to run it again at once
  bool VerdictByDesign = true;                 // the catalogue says the check gives a verdict
  std::optional<TJudgement::TKind> Judgement;  // the engineer's, for a check without one
};

// The outcome of a run that raised no error of the host's own.
TOutcome JudgeRun(const TRunFacts& Facts);

// How a run ended, with everything an engineer signs for.
struct TRunOutcome {
  TOutcome Outcome = TOutcome::Ended;
  std::string Reason;  // why it ended without a verdict, or the error
  // Clock time from ExecuteCheck to the verdict or the start of the end
  // protocol; the time at a repeat or judgement prompt is not part of it.
  TClockMs DurationMs = 0;
  std::vector<TFailedValue> FailedValues;
  std::vector<TInstrumentError> InstrumentErrors;
  std::optional<TJudgement> Judgement;
};

// The exit status of an outcome, and of a run that also counts its
// instrument's errors.
int ExitStatus(TOutcome Outcome);
int ExitStatus(const TRunOutcome& Run);
// The word: "PASSED", "FAILED", "NOT JUDGED", "NO VERDICT", "ENDED",
// "INTERRUPTED" or "ERROR".
const char* OutcomeName(TOutcome Outcome);
// The word with who judged: "PASSED by the engineer".
std::string OutcomeTitle(TOutcome Outcome);
// One line for the engineer: "PASSED by the engineer, 1 instrument error:
// GetInternalState answered with its error flag".
std::string OutcomeText(const TRunOutcome& Run);
// The outcome as the record's exit line and the visit file carry it.
nlohmann::ordered_json OutcomeJson(const TRunOutcome& Run);

// The name of an exit status, as a visit's outcome shows it.
const char* ExitName(int Exit);

// Of two exit statuses the one that weighs more: an error, then a failure, then
// no verdict, then passed with instrument errors, then passed.
int WorseExit(int A, int B);
// Of two outcomes the one that weighs more, as a visit's summary names it.
TOutcome WorseOutcome(TOutcome A, TOutcome B);

}  // namespace solvane::engine
