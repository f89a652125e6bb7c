#include "report/RunOutcome.h"

#include "report/RecordModel.h"

using nlohmann::json;

namespace solvane::report {

namespace {

// The field where it has the type asked for; an absent or null field, or one of
// another type, is none.
const json* Typed(const json& Object, const char* Key, json::value_t Type) {
  const auto It = Object.find(Key);
  if (It == Object.end()) {
    return nullptr;
  }
  // Whole numbers read as signed or unsigned alike.
  const bool Fits =
      Type == json::value_t::number_integer ? It->is_number_integer() : It->type() == Type;
  return Fits ? &*It : nullptr;
}

std::string Text(const json& Object, const char* Key) {
  const json* Value = Typed(Object, Key, json::value_t::string);
  return Value ? Value->get<std::string>() : "";
}

int Integer(const json& Object, const char* Key, int Default) {
  const json* Value = Typed(Object, Key, json::value_t::number_integer);
  return Value ? Value->get<int>() : Default;
}

bool Flag(const json& Object, const char* Key) {
  const json* Value = Typed(Object, Key, json::value_t::boolean);
  return Value && Value->get<bool>();
}

std::vector<TFailedValue> FailedValuesOf(const json& List) {
  std::vector<TFailedValue> Values;
  for (const auto& F : List) {
    if (F.is_object()) {
      Values.push_back(
          {Integer(F, "field", 0), Text(F, "label"), FieldText(F, "value"), Text(F, "after")});
    }
  }
  return Values;
}

std::vector<TInstrumentError> InstrumentErrorsOf(const json& List) {
  std::vector<TInstrumentError> Errors;
  for (const auto& E : List) {
    if (E.is_object()) {
      Errors.push_back({Text(E, "command"), Text(E, "what"), Integer(E, "count", 1)});
    }
  }
  return Errors;
}

// Reads Key into Into where the object has it: a value of the type asked for
// sets it, null clears it, another type leaves it.
template <typename T, typename TRead>
void Take(const json& Object, const char* Key, std::optional<T>& Into, TRead Read) {
  const auto It = Object.find(Key);
  if (It != Object.end() && It->is_null()) {
    Into.reset();
  } else if (It != Object.end()) {
    if (auto Value = Read(*It)) {
      Into = std::move(*Value);
    }
  }
}

}  // namespace

bool CarriesOutcome(const json& Object) {
  return Typed(Object, "outcome", json::value_t::string) != nullptr;
}

void ReadOutcome(const json& Object, TRunOutcome& Into) {
  Into.Word = Object.contains("outcome") ? Text(Object, "outcome") : Into.Word;
  Into.ByEngineer = Object.contains("by_engineer") ? Flag(Object, "by_engineer") : Into.ByEngineer;
  Into.Text = Object.contains("text") ? Text(Object, "text") : Into.Text;
  Into.Reason = Object.contains("reason") ? Text(Object, "reason") : Into.Reason;
  Take(Object, "exit", Into.Exit, [](const json& V) {
    return V.is_number_integer() ? std::optional(V.get<int>()) : std::nullopt;
  });
  Take(Object, "duration_ms", Into.DurationMs,
       [](const json& V) { return V.is_number() ? std::optional(V.get<double>()) : std::nullopt; });
  Take(Object, "judgement", Into.Judgement, [](const json& V) {
    return V.is_object() ? std::optional(JudgementFromJson(V)) : std::nullopt;
  });
  if (const json* List = Typed(Object, "failed_values", json::value_t::array)) {
    Into.FailedValues = FailedValuesOf(*List);
  }
  if (const json* List = Typed(Object, "instrument_errors", json::value_t::array)) {
    Into.InstrumentErrors = InstrumentErrorsOf(*List);
  }
}

TJudgementGiven JudgementFromJson(const json& Object) {
  using TGiver = engine::TJudgement::TGiver;
  // Records before "by" say only whether it was given in advance.
  const auto By = engine::GiverOf(Text(Object, "by"));
  return {Text(Object, "judgement"), Text(Object, "note"),
          By.value_or(Flag(Object, "from_plan") ? TGiver::Plan : TGiver::Engineer)};
}

TRunOutcome RunOutcomeOf(const json& Object) {
  TRunOutcome Run;
  if (Object.is_object()) {
    Run.N = Integer(Object, "n", Run.N);
    ReadOutcome(Object, Run);
  }
  return Run;
}

std::string OutcomeWordOf(const TRunOutcome& Run) {
  return Run.Exit == engine::ExitInstrumentErrors ? Outcome::PassedWithInstrumentErrors : Run.Word;
}

bool JudgedInAdvance(const TRunOutcome& Run) {
  const auto& J = Run.Judgement;
  return J && J->InAdvance() && (J->Word == "yes" || J->Word == "no");
}

std::string JudgedByWord(const TRunOutcome& Run) {
  if (JudgedInAdvance(Run)) {
    return engine::GiverWord(Run.Judgement->By);
  }
  return Run.ByEngineer ? engine::GiverWord(engine::TJudgement::TGiver::Engineer) : "";
}

std::string OutcomeTitle(const TRunOutcome& Run) {
  if (JudgedInAdvance(Run)) {
    return engine::JudgedTitle(OutcomeWordOf(Run), Run.Judgement->By);
  }
  return OutcomeWordOf(Run) + (Run.ByEngineer ? Outcome::ByEngineer : "");
}

std::string WorseOutcome(const std::string& A, const std::string& B) {
  return engine::WorseOutcomeWord(A, B);
}

TSeverity SeverityOf(const std::string& Word) {
  if (Word == Outcome::Passed) {
    return TSeverity::Pass;
  }
  if (Word == Outcome::Failed || Word == Outcome::Error) {
    return TSeverity::Fail;
  }
  return TSeverity::Attention;
}

const char* SeverityName(TSeverity Severity) {
  switch (Severity) {
    case TSeverity::Pass:
      return "pass";
    case TSeverity::Fail:
      return "fail";
    case TSeverity::Attention:
      break;
  }
  return "attention";
}

std::string JudgementWord(const TJudgementGiven& Judgement) {
  switch (Judgement.By) {
    case engine::TJudgement::TGiver::Plan:
      return Judgement.Word + " (given in advance by the plan)";
    case engine::TJudgement::TGiver::Script:
      return Judgement.Word + " (given in advance by the answers script)";
    case engine::TJudgement::TGiver::Engineer:
      break;
  }
  return Judgement.Word;
}

std::string JudgementText(const TJudgementGiven& Judgement) {
  return JudgementWord(Judgement) + (Judgement.Note.empty() ? "" : ": " + Judgement.Note);
}

}  // namespace solvane::report
