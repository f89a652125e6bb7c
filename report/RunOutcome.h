#pragma once

// How a run ended, as the engine wrote it: the record's exit line (and its
// outcome lines, one per run of a check run several times) and each check of
// visit.json carry the whole outcome. The report shows it as it stands; only an
// older record, whose exit line carries just the exit status, has its outcome
// worked out from its events.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Outcome.h"
#include "engine/OutcomeWords.h"

namespace solvane::report {

// The verdict words of a report are those of the runs.
namespace Outcome = solvane::OutcomeWord;

using engine::FailedValuesText;
using engine::InstrumentErrorsText;
using engine::TFailedValue;
using engine::TInstrumentError;

// The engineer's judgement of a check without a verdict of its own.
struct TJudgementGiven {
  std::string Word;  // "yes", "no" or "skip"
  std::string Note;
  // The engineer after watching, or given in advance by a plan or a script.
  engine::TJudgement::TGiver By = engine::TJudgement::TGiver::Engineer;
  bool InAdvance() const { return By != engine::TJudgement::TGiver::Engineer; }
};

struct TRunOutcome {
  int N = 1;                // the run of the check on its object, from 1
  std::string Word;         // "PASSED", "FAILED", "NOT JUDGED", ..., "SKIPPED"
  bool ByEngineer = false;  // judged by the engineer after watching
  std::string Text;         // the engine's line for it; empty in older records
  std::optional<int> Exit;
  std::string Reason;
  // Clock time from the start of the check to its verdict or to the start of
  // the end protocol; none for a check that did not run.
  std::optional<double> DurationMs;
  std::vector<TFailedValue> FailedValues;
  std::vector<TInstrumentError> InstrumentErrors;
  std::optional<TJudgementGiven> Judgement;
};

// Whether a record line or a visit's check carries the whole outcome; an older
// exit line carries only "code".
bool CarriesOutcome(const nlohmann::json& Object);

// Takes every outcome field the object has over Into: an absent field leaves
// what Into holds, a null one clears it. "n" is not one of them: a visit's check
// has its own.
void ReadOutcome(const nlohmann::json& Object, TRunOutcome& Into);
// A record's judgement line, or an outcome's "judgement".
TJudgementGiven JudgementFromJson(const nlohmann::json& Object);
// One run of several: an outcome line of a record, or an entry of a visit's
// check's "runs", with its number "n".
TRunOutcome RunOutcomeOf(const nlohmann::json& Object);

// The outcome's word, "PASSED WITH INSTRUMENT ERRORS" for a pass with them.
std::string OutcomeWordOf(const TRunOutcome& Run);
// The word with who judged: "PASSED by the engineer", "PASSED, judged in
// advance by the plan".
std::string OutcomeTitle(const TRunOutcome& Run);
// Whether a judgement given before the check ran decided its outcome: nobody
// watched it.
bool JudgedInAdvance(const TRunOutcome& Run);
// Who gave the judgement that decided the outcome: "engineer", "plan" or
// "script"; empty when the check's own verdict did.
std::string JudgedByWord(const TRunOutcome& Run);

// Of two outcome words the one that weighs more, in the engine's one order
// (engine::OutcomeWeight). A word the report does not know weighs most.
std::string WorseOutcome(const std::string& A, const std::string& B);

// How an outcome word is shown: a pass, one the engineer has to look at, a failure.
enum class TSeverity { Pass, Attention, Fail };
TSeverity SeverityOf(const std::string& Word);
const char* SeverityName(TSeverity Severity);  // "pass", "attention", "fail"

// "yes (given in advance by the plan)", "no"; and with the note: "no: fan 1
// rattles".
std::string JudgementWord(const TJudgementGiven& Judgement);
std::string JudgementText(const TJudgementGiven& Judgement);

}  // namespace solvane::report
