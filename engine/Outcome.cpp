#include "engine/Outcome.h"

#include <array>
#include <cmath>

#include "engine/OutcomeWords.h"

namespace solvane::engine {

namespace {
struct TOutcomeRow {
  TOutcome Outcome;
  int Exit;
  const char* Name;
  bool ByEngineer;
  int Weight;  // how much it weighs among a visit's outcomes
};

constexpr std::array<TOutcomeRow, 11> OutcomeTable = {{
    {TOutcome::Passed, ExitPassed, OutcomeWord::Passed, false, 0},
    {TOutcome::PassedByEngineer, ExitPassed, OutcomeWord::Passed, true, 0},
    {TOutcome::NoVerdict, ExitNoVerdict, OutcomeWord::NoVerdict, false, 4},
    {TOutcome::NotJudged, ExitNoVerdict, OutcomeWord::NotJudged, false, 2},
    {TOutcome::Ended, ExitNoVerdict, OutcomeWord::Ended, false, 3},
    {TOutcome::Interrupted, ExitNoVerdict, OutcomeWord::Interrupted, false, 5},
    {TOutcome::Failed, ExitFailed, OutcomeWord::Failed, false, 6},
    {TOutcome::FailedByEngineer, ExitFailed, OutcomeWord::Failed, true, 6},
    {TOutcome::CheckError, ExitError, OutcomeWord::Error, false, 7},
    {TOutcome::AnswerError, ExitError, OutcomeWord::Error, false, 7},
    {TOutcome::HostError, ExitError, OutcomeWord::Error, false, 7},
}};

const TOutcomeRow& RowOf(TOutcome Outcome) {
  for (const auto& Row : OutcomeTable) {
    if (Row.Outcome == Outcome) {
      return Row;
    }
  }
  return OutcomeTable.back();
}

// How much an exit status weighs when several are summed up.
int Weight(int Exit) {
  switch (Exit) {
    case ExitPassed:
      return 0;
    case ExitInstrumentErrors:
      return 1;
    case ExitNoVerdict:
      return 2;
    case ExitFailed:
      return 3;
    default:
      return 4;
  }
}

// "GetInternalState" of "TCtrlBlockThermoCycler.GetInternalState".
std::string ShortCommand(const std::string& Command) {
  const auto Dot = Command.rfind('.');
  return Dot == std::string::npos ? Command : Command.substr(Dot + 1);
}

constexpr std::array<const char*, 3> JudgementWords = {"yes", "no", "skip"};
}  // namespace

const char* JudgementWord(TJudgement::TKind Kind) {
  return JudgementWords.at(static_cast<std::size_t>(Kind));
}

std::optional<TJudgement::TKind> JudgementOf(const std::string& Word) {
  for (std::size_t I = 0; I < JudgementWords.size(); ++I) {
    if (Word == JudgementWords[I]) {
      return static_cast<TJudgement::TKind>(I);
    }
  }
  return std::nullopt;
}

std::string FailedValueText(const TFailedValue& Value) {
  const std::string Label =
      Value.Label.empty() ? "field " + std::to_string(Value.Field) : Value.Label;
  return Label + " = " + Value.Value;
}

namespace {
// The texts of several items, separated by "; ".
template <class TItem, class TText>
std::string Joined(const std::vector<TItem>& Items, TText Text) {
  std::string Out;
  for (const auto& Item : Items) {
    Out += (Out.empty() ? "" : "; ") + Text(Item);
  }
  return Out;
}
}  // namespace

std::string FailedValuesText(const std::vector<TFailedValue>& Values) {
  return Joined(Values, FailedValueText);
}

std::string InstrumentErrorsText(const std::vector<TInstrumentError>& Errors) {
  return Joined(Errors, InstrumentErrorText);
}

std::string InstrumentErrorText(const TInstrumentError& Error) {
  std::string Text = ShortCommand(Error.Command) + " " + Error.What;
  if (Error.Count > 1) {
    Text += " (" + std::to_string(Error.Count) + " times)";
  }
  return Text;
}

TOutcome JudgeRun(const TRunFacts& F) {
  if (F.CheckFailed) {
    return TOutcome::CheckError;
  }
  if (F.AnswerError) {
    return TOutcome::AnswerError;
  }
  if (F.HasVerdict) {
    return F.Passed ? TOutcome::Passed : TOutcome::Failed;
  }
  if (F.ReturnedBare) {
    return TOutcome::NoVerdict;
  }
  if (F.Interrupted) {
    return TOutcome::Interrupted;
  }
  if (F.VerdictByDesign || F.EndedToRepeat) {
    return TOutcome::Ended;
  }
  // Ending a check without a verdict of its own is its normal completion.
  switch (F.Judgement.value_or(TJudgement::TKind::Skip)) {
    case TJudgement::TKind::Yes:
      return TOutcome::PassedByEngineer;
    case TJudgement::TKind::No:
      return TOutcome::FailedByEngineer;
    case TJudgement::TKind::Skip:
      break;
  }
  return TOutcome::NotJudged;
}

int ExitStatus(TOutcome Outcome) {
  return RowOf(Outcome).Exit;
}

int ExitStatus(const TRunOutcome& Run) {
  const int Exit = ExitStatus(Run.Outcome);
  return Exit == ExitPassed && !Run.InstrumentErrors.empty() ? ExitInstrumentErrors : Exit;
}

const char* OutcomeName(TOutcome Outcome) {
  return RowOf(Outcome).Name;
}

std::string OutcomeTitle(TOutcome Outcome) {
  const TOutcomeRow& Row = RowOf(Outcome);
  return std::string(Row.Name) + (Row.ByEngineer ? OutcomeWord::ByEngineer : "");
}

std::string OutcomeText(const TRunOutcome& Run) {
  std::string Text = OutcomeTitle(Run.Outcome);
  const auto& Errors = Run.InstrumentErrors;
  if (!Errors.empty()) {
    Text += ", " + std::to_string(Errors.size()) + " instrument error" +
            (Errors.size() == 1 ? "" : "s") + ": " + InstrumentErrorsText(Errors);
  }
  return Text;
}

nlohmann::ordered_json OutcomeJson(const TRunOutcome& Run) {
  using TJson = nlohmann::ordered_json;
  TJson Failed = TJson::array();
  for (const auto& F : Run.FailedValues) {
    Failed.push_back({{"field", F.Field}, {"label", F.Label}, {"value", F.Value}});
  }
  TJson Errors = TJson::array();
  for (const auto& E : Run.InstrumentErrors) {
    Errors.push_back({{"command", E.Command}, {"what", E.What}, {"count", E.Count}});
  }
  TJson Out = {{"outcome", OutcomeName(Run.Outcome)},
               {"by_engineer", RowOf(Run.Outcome).ByEngineer},
               {"text", OutcomeText(Run)},
               {"exit", ExitStatus(Run)},
               {"reason", Run.Reason},
               {"duration_ms", std::llround(Run.DurationMs)},
               {"failed_values", Failed},
               {"instrument_errors", Errors}};
  if (Run.Judgement) {
    Out["judgement"] = {{"judgement", JudgementWord(Run.Judgement->Kind)},
                        {"note", Run.Judgement->Note},
                        {"from_plan", Run.Judgement->FromPlan}};
  }
  return Out;
}

const char* ExitName(int Exit) {
  if (Exit == ExitInstrumentErrors) {
    return OutcomeWord::PassedWithInstrumentErrors;
  }
  for (const auto& Row : OutcomeTable) {
    if (Row.Exit == Exit) {
      return Row.Name;
    }
  }
  return OutcomeWord::Error;
}

int WorseExit(int A, int B) {
  return Weight(A) >= Weight(B) ? A : B;
}

TOutcome WorseOutcome(TOutcome A, TOutcome B) {
  return RowOf(A).Weight >= RowOf(B).Weight ? A : B;
}

}  // namespace solvane::engine
