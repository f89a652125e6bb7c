#include "engine/Outcome.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string_view>

#include "engine/OutcomeWords.h"

namespace solvane::engine {

namespace {
struct TOutcomeRow {
  TOutcome Outcome;
  int Exit;
  const char* Name;
  bool ByEngineer;
};

constexpr std::array<TOutcomeRow, 11> OutcomeTable = {{
    {TOutcome::Passed, ExitPassed, OutcomeWord::Passed, false},
    {TOutcome::PassedByEngineer, ExitPassed, OutcomeWord::Passed, true},
    {TOutcome::NoVerdict, ExitNoVerdict, OutcomeWord::NoVerdict, false},
    {TOutcome::NotJudged, ExitNoVerdict, OutcomeWord::NotJudged, false},
    {TOutcome::Ended, ExitNoVerdict, OutcomeWord::Ended, false},
    {TOutcome::Interrupted, ExitNoVerdict, OutcomeWord::Interrupted, false},
    {TOutcome::Failed, ExitFailed, OutcomeWord::Failed, false},
    {TOutcome::FailedByEngineer, ExitFailed, OutcomeWord::Failed, true},
    {TOutcome::CheckError, ExitError, OutcomeWord::Error, false},
    {TOutcome::AnswerError, ExitError, OutcomeWord::Error, false},
    {TOutcome::HostError, ExitError, OutcomeWord::Error, false},
}};

// The words of how a check, a run or a visit ended, lightest first: the one
// order in which outcomes and exit statuses weigh when several are summed up.
constexpr std::array<const char*, 10> SeverityOrder = {
    OutcomeWord::Passed,      OutcomeWord::Skipped,    OutcomeWord::PassedWithInstrumentErrors,
    OutcomeWord::NotJudged,   OutcomeWord::Ended,      OutcomeWord::NoVerdict,
    OutcomeWord::Interrupted, OutcomeWord::Incomplete, OutcomeWord::Failed,
    OutcomeWord::Error};

const TOutcomeRow& RowOf(TOutcome Outcome) {
  for (const auto& Row : OutcomeTable) {
    if (Row.Outcome == Outcome) {
      return Row;
    }
  }
  return OutcomeTable.back();
}

bool InAdvance(const TRunOutcome& Run) {
  return Run.Judgement && Run.Judgement->InAdvance();
}

// "GetInternalState" of "TCtrlBlockThermoCycler.GetInternalState".
std::string ShortCommand(const std::string& Command) {
  const auto Dot = Command.rfind('.');
  return Dot == std::string::npos ? Command : Command.substr(Dot + 1);
}

constexpr std::array<const char*, 3> JudgementWords = {"yes", "no", "skip"};
constexpr std::array<const char*, 3> GiverWords = {"engineer", "plan", "script"};
constexpr std::array<const char*, 3> GiverTitles = {
    OutcomeWord::ByEngineer, OutcomeWord::InAdvanceByPlan, OutcomeWord::InAdvanceByScript};

// The enumerator a word of Words stands for, by its place.
template <class TEnum, std::size_t N>
std::optional<TEnum> EnumOf(const std::array<const char*, N>& Words, const std::string& Word) {
  for (std::size_t I = 0; I < Words.size(); ++I) {
    if (Word == Words[I]) {
      return static_cast<TEnum>(I);
    }
  }
  return std::nullopt;
}
}  // namespace

const char* JudgementWord(TJudgement::TKind Kind) {
  return JudgementWords.at(static_cast<std::size_t>(Kind));
}

std::optional<TJudgement::TKind> JudgementOf(const std::string& Word) {
  return EnumOf<TJudgement::TKind>(JudgementWords, Word);
}

const char* GiverWord(TJudgement::TGiver By) {
  return GiverWords.at(static_cast<std::size_t>(By));
}

std::optional<TJudgement::TGiver> GiverOf(const std::string& Word) {
  return EnumOf<TJudgement::TGiver>(GiverWords, Word);
}

std::string JudgedTitle(const std::string& Word, TJudgement::TGiver By) {
  return Word + GiverTitles.at(static_cast<std::size_t>(By));
}

TLabel SplitLabel(const std::string& Label) {
  const auto Open = Label.rfind('[');
  if (Open == std::string::npos || Label.empty() || Label.back() != ']') {
    return {Label, ""};
  }
  const auto End = Label.find_last_not_of(' ', Open == 0 ? 0 : Open - 1);
  return {Open == 0 || End == std::string::npos ? "" : Label.substr(0, End + 1),
          Label.substr(Open + 1, Label.size() - Open - 2)};
}

bool CarriesUnit(const std::string& Value, const std::string& Unit) {
  return !Unit.empty() && Value.size() >= Unit.size() &&
         Value.compare(Value.size() - Unit.size(), Unit.size(), Unit) == 0;
}

std::string FailedValueText(const TFailedValue& Value) {
  const TLabel Label =
      SplitLabel(Value.Label.empty() ? "field " + std::to_string(Value.Field) : Value.Label);
  const auto Shown = [&](const std::string& Text) {
    return Label.Unit.empty() || CarriesUnit(Text, Label.Unit) ? Text : Text + " " + Label.Unit;
  };
  std::string Text = Label.Name + " = " + Shown(Value.Value);
  if (!Value.After.empty()) {
    Text += " as found, " + Shown(Value.After) + " after adjustment";
  }
  return Text;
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
  std::string Text =
      Error.Command.empty() ? Error.What : ShortCommand(Error.Command) + " " + Error.What;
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
  if (F.HasVerdict && !F.TimingDoubtful) {
    return F.Passed ? TOutcome::Passed : TOutcome::Failed;
  }
  if (F.ReturnedBare || F.HasVerdict) {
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

std::string TimingDoubt(double DelayMs, double TimeScale) {
  if (DelayMs <= TimedDelayBoundMs) {
    return {};
  }
  const auto Number = [](double X) {
    std::ostringstream Out;
    if (X < 10) {
      Out << std::setprecision(2) << X;
    } else {
      Out << std::fixed << std::setprecision(0) << X;
    }
    return Out.str();
  };
  std::string Text =
      "its timing cannot be trusted: the program and the link delayed a command by " +
      Number(DelayMs) + " ms of instrument time at time scale " + Number(TimeScale) +
      ", more than the " + Number(TimedDelayBoundMs) + " ms its timed figures stand";
  const double Fits = TimeScale * TimedDelayBoundMs / DelayMs;
  return Text + (Fits >= 1 ? "; serve the instrument at time scale " + Number(std::floor(Fits)) +
                                 " or less"
                           : "; run it on an instrument in this process, or at time scale 1 "
                             "on a faster link");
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

std::string OutcomeTitle(const TRunOutcome& Run) {
  return OutcomeTitle(Run, RowOf(Run.Outcome).Name);
}

std::string OutcomeTitle(const TRunOutcome& Run, const std::string& Word) {
  if (!RowOf(Run.Outcome).ByEngineer) {
    return Word;
  }
  return JudgedTitle(Word, Run.Judgement ? Run.Judgement->By : TJudgement::TGiver::Engineer);
}

std::string CutShortSentence(const std::string& VisitOutcome) {
  return VisitOutcome == OutcomeWord::Incomplete
             ? "The visit was cut short: its program stopped while a check ran, without "
               "finishing it; the checks after it did not run."
             : "";
}

std::string InAdvanceSentence(std::size_t Checks) {
  if (Checks == 0) {
    return "";
  }
  return (Checks == 1 ? std::string("1 check was") : std::to_string(Checks) + " checks were") +
         " judged in advance, by a plan or a script: nobody watched " +
         (Checks == 1 ? "it." : "them.");
}

std::string CauseOf(const std::vector<TFailedValue>& Failed, const std::string& FirstFailure,
                    const std::vector<TInstrumentError>& Errors, const std::string& LastMessage) {
  if (!Failed.empty()) {
    return FailedValuesText(Failed);
  }
  if (!FirstFailure.empty()) {
    return FirstFailure;
  }
  return Errors.empty() ? LastMessage : InstrumentErrorsText(Errors);
}

std::string OutcomeText(const TRunOutcome& Run) {
  std::string Text = OutcomeTitle(Run);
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
    TJson Value = {{"field", F.Field}, {"label", F.Label}, {"value", F.Value}};
    if (!F.After.empty()) {
      Value["after"] = F.After;
    }
    Value["text"] = FailedValueText(F);
    Failed.push_back(std::move(Value));
  }
  TJson Errors = TJson::array();
  for (const auto& E : Run.InstrumentErrors) {
    Errors.push_back({{"command", E.Command}, {"what", E.What}, {"count", E.Count}});
  }
  TJson Out = {{"outcome", OutcomeName(Run.Outcome)},
               {"by_engineer", RowOf(Run.Outcome).ByEngineer && !InAdvance(Run)},
               {"text", OutcomeText(Run)},
               {"exit", ExitStatus(Run)},
               {"reason", Run.Reason},
               {"duration_ms", std::llround(Run.DurationMs)},
               {"failed_values", Failed},
               {"instrument_errors", Errors}};
  if (Run.Judgement) {
    Out["judgement"] = JudgementJson(*Run.Judgement);
  }
  return Out;
}

nlohmann::ordered_json JudgementJson(const TJudgement& J) {
  // "from_plan" says "given in advance", as records before "by" read it.
  return {{"judgement", JudgementWord(J.Kind)},
          {"note", J.Note},
          {"from_plan", J.InAdvance()},
          {"by", GiverWord(J.By)}};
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

std::size_t OutcomeWeight(const std::string& Word) {
  return static_cast<std::size_t>(
      std::find_if(SeverityOrder.begin(), SeverityOrder.end(),
                   [&Word](const char* Known) { return Word == Known; }) -
      SeverityOrder.begin());
}

std::string WorseOutcomeWord(const std::string& A, const std::string& B) {
  return OutcomeWeight(A) >= OutcomeWeight(B) ? A : B;
}

int WorseExit(int A, int B) {
  return OutcomeWeight(ExitName(A)) >= OutcomeWeight(ExitName(B)) ? A : B;
}

TOutcome WorseOutcome(TOutcome A, TOutcome B) {
  return OutcomeWeight(OutcomeName(A)) >= OutcomeWeight(OutcomeName(B)) ? A : B;
}

}  // namespace solvane::engine
