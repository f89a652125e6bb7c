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

// The judgement of a check that has no verdict of its own, and who gave it.
struct TJudgement {
  enum class TKind { Yes, No, Skip };
  // The engineer, typing or clicking once the check was ended, after watching
  // it; or given before the check ran, by a visit plan (its "judgement" or its
  // answers) or by an answers script on the command line: nobody watched.
  enum class TGiver { Engineer, Plan, Script };
  TKind Kind = TKind::Skip;
  std::string Note;
  TGiver By = TGiver::Engineer;
  bool InAdvance() const { return By != TGiver::Engineer; }
};
// "yes", "no", "skip"; and back (none for another word).
const char* JudgementWord(TJudgement::TKind Kind);
std::optional<TJudgement::TKind> JudgementOf(const std::string& Word);
// "engineer", "plan", "script"; and back (none for another word).
const char* GiverWord(TJudgement::TGiver By);
std::optional<TJudgement::TGiver> GiverOf(const std::string& Word);
// The outcome word with who judged: "PASSED by the engineer", "PASSED, judged
// in advance by the plan", "FAILED, judged in advance by the answers script".
std::string JudgedTitle(const std::string& Word, TJudgement::TGiver By);

// A value a display field showed as failed during the run, even when a later
// value overwrote it; a field that shows the values of several items ("[3]
// 29931") has an entry for each item that failed.
struct TFailedValue {
  int Field = 0;
  std::string Label;  // from the catalogue; empty when it names none
  std::string Value;
  // In a check that adjusts the instrument, the value the field passed with at
  // the end, once adjusted; empty when it ended failed.
  std::string After;
};
// "Bias value = 1180", or "field 1 = 1180" without a label; "Reading quality =
// 38 % as found, 88 % after adjustment"; and several of them: "Bias value =
// 1180; field 3 = 0.2 %", empty for none.
std::string FailedValueText(const TFailedValue& Value);

// A display label split into its name and the unit in brackets: "Block [°C]".
struct TLabel {
  std::string Name;
  std::string Unit;
};
TLabel SplitLabel(const std::string& Label);
// Whether a value carries its unit already: "1.8 s", "0.14%".
bool CarriesUnit(const std::string& Value, const std::string& Unit);
std::string FailedValuesText(const std::vector<TFailedValue>& Values);

// A command the instrument answered with its error flag, raised or left
// unanswered; repeats of the same error are counted, not listed.
// The check's own alarms (its error state, an error box) count alike, without
// a command.
struct TInstrumentError {
  std::string Command;  // as the command layer names it: "TCtrlX.GetInternalState"; or empty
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
  bool TimingDoubtful = false;                 // the program's delays moved a timed figure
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

// "2 checks were judged in advance, by a plan or a script: nobody watched
// them."; empty for none.
std::string InAdvanceSentence(std::size_t Checks);

// For a visit whose outcome is INCOMPLETE: "The visit was cut short: …"; empty
// for any other.
std::string CutShortSentence(const std::string& VisitOutcome);

// The most the program and the link may delay one command, in ms of
// instrument time, before a timed check's figures cannot be trusted: a check
// times at most some ten commands in one figure, and its tolerances are whole
// seconds, so its figures then move by well under a tenth of a tolerance.
inline constexpr double TimedDelayBoundMs = 10;

// Why a timed check gives no verdict: "its timing cannot be trusted: …",
// naming the delay seen at the time scale and the scale that would keep it
// within the bound; empty while the delay keeps within it.
std::string TimingDoubt(double DelayMs, double TimeScale);

// Why a run of a check that gave a verdict failed or ended without one, as
// docs/outcomes.md orders the causes: the values it failed on, else the
// first failure it traced before its verdict, else the errors the instrument
// reported, else its last message.
std::string CauseOf(const std::vector<TFailedValue>& Failed, const std::string& FirstFailure,
                    const std::vector<TInstrumentError>& Errors, const std::string& LastMessage);

// The exit status of an outcome, and of a run that also counts its
// instrument's errors.
int ExitStatus(TOutcome Outcome);
int ExitStatus(const TRunOutcome& Run);
// The word: "PASSED", "FAILED", "NOT JUDGED", "NO VERDICT", "ENDED",
// "INTERRUPTED" or "ERROR".
const char* OutcomeName(TOutcome Outcome);
// The word with who judged, when a judgement decided it: "PASSED by the
// engineer", "PASSED, judged in advance by the plan"; else the word alone.
std::string OutcomeTitle(const TRunOutcome& Run);
// ... with the word given ("PASSED WITH INSTRUMENT ERRORS", say).
std::string OutcomeTitle(const TRunOutcome& Run, const std::string& Word);
// One line for the engineer: "PASSED by the engineer, 1 instrument error:
// GetInternalState answered with its error flag".
std::string OutcomeText(const TRunOutcome& Run);
// The outcome as the record's exit line and the visit file carry it.
nlohmann::ordered_json OutcomeJson(const TRunOutcome& Run);
// A judgement as the record's judgement line and an outcome carry it.
nlohmann::ordered_json JudgementJson(const TJudgement& Judgement);

// The name of an exit status, as a visit's outcome shows it.
const char* ExitName(int Exit);

// How much an outcome word weighs when a visit sums its checks up: its place
// in one order, lightest first: PASSED, SKIPPED, PASSED WITH INSTRUMENT
// ERRORS, NOT JUDGED, ENDED, NO VERDICT, INTERRUPTED, INCOMPLETE, FAILED,
// ERROR. A word not in it weighs most. Every other weight follows it.
std::size_t OutcomeWeight(const std::string& Word);
// Of two outcome words the one that weighs more; the first of two that weigh
// the same.
std::string WorseOutcomeWord(const std::string& A, const std::string& B);
// Of two exit statuses the one that weighs more, by their names (ExitName):
// an error, then a failure, then no verdict, then passed with instrument
// errors, then passed.
int WorseExit(int A, int B);
// Of two outcomes the one that weighs more, by their words, as a visit's
// summary names it.
TOutcome WorseOutcome(TOutcome A, TOutcome B);

}  // namespace solvane::engine
