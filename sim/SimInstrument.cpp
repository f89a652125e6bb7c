#include "sim/SimInstrument.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>

#include "platform/instrument/Rest.h"
#include "sim/SimAccess.h"
#include "sim/SimCamera.h"
#include "sim/SimDetection.h"
#include "sim/SimDrawer.h"
#include "sim/SimEeprom.h"
#include "sim/SimOptics.h"
#include "sim/SimRunSequencer.h"
#include "sim/SimScanner.h"
#include "sim/SimSystem.h"
#include "sim/SimThermal.h"

namespace solvane {

double TSimEnvironment::Noise(double StdDev) {
  if (StdDev <= 0) {
    return 0;
  }
  std::normal_distribution<double> Dist(0.0, StdDev);
  return Dist(FRandom);
}

std::int32_t SaturatedReading(double Value) {
  constexpr double Lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double Highest = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(Value)) {
    return 0;
  }
  return static_cast<std::int32_t>(std::lround(std::clamp(Value, Lowest, Highest)));
}

std::int64_t IntArg(const TLinkArgs& Args, std::size_t Index, const char* Command) {
  if (Index < Args.size()) {
    if (const auto* I = std::get_if<std::int64_t>(&Args[Index])) {
      return *I;
    }
  }
  throw ECommandError(std::string("\"") + Command + "\": argument " + std::to_string(Index + 1) +
                      " must be an integer");
}

bool BoolArg(const TLinkArgs& Args, std::size_t Index, const char* Command) {
  if (Index < Args.size()) {
    if (const auto* B = std::get_if<bool>(&Args[Index])) {
      return *B;
    }
  }
  throw ECommandError(std::string("\"") + Command + "\": argument " + std::to_string(Index + 1) +
                      " must be a Boolean");
}

bool CoversCall(std::int64_t Call, int FromCall, int Calls) {
  // Counted in 64 bits: a rule for the whole range of calls must not wrap around.
  const std::int64_t Since = Call - FromCall;
  return Since >= 0 && (Calls == 0 || Since < Calls);
}

void ReadCallSpan(const TScenarioSection& S, int& FromCall, int& Calls) {
  constexpr std::int64_t MostCalls = std::numeric_limits<int>::max();
  FromCall = static_cast<int>(S.IntIn("from_call", 1, 1, MostCalls));
  Calls = static_cast<int>(S.IntIn("calls", 0, 0, MostCalls));
}

TSimInstrument::TSimInstrument(IClock& Clock, std::uint64_t Seed)
    : FClock(Clock), FSeed(Seed), FEnv(Clock, Seed) {
  FEnv.KeepAnswersIn(FAsync);
  // Each subsystem's model, side by side.
  FModels.push_back(std::make_unique<TSimSystem>(FEnv));
  FModels.push_back(std::make_unique<TSimThermal>(FEnv, Model<TSimSystem>()));
  FModels.push_back(std::make_unique<TSimDetection>(FEnv, Model<TSimSystem>()));
  FModels.push_back(std::make_unique<TSimDrawer>(FEnv, Model<TSimSystem>()));
  FModels.push_back(
      std::make_unique<TSimCamera>(FEnv, Model<TSimDetection>(), Model<TSimDrawer>()));
  FModels.push_back(std::make_unique<TSimScanner>(FEnv, Model<TSimDrawer>()));
  FModels.push_back(std::make_unique<TSimAccess>(FEnv));
  FModels.push_back(std::make_unique<TSimOptics>(FEnv, Model<TSimSystem>(), Model<TSimDetection>(),
                                                 Model<TSimAccess>()));
  FModels.push_back(std::make_unique<TSimEeprom>(Model<TSimDetection>(), Model<TSimSystem>()));
  FModels.push_back(std::make_unique<TSimRunSequencer>(FEnv, Model<TSimThermal>(),
                                                       Model<TSimAccess>(), Model<TSimSystem>()));
  for (const auto& M : FModels) {
    M->Register([this](const std::string& Command, TSimHandler Handler) {
      FHandlers[Command] = std::move(Handler);
    });
  }
}

TSimInstrument::~TSimInstrument() = default;

namespace {
const std::vector<std::pair<const char*, TFaultKind>> FaultKindNames = {
    {"raise", TFaultKind::Raise},
    {"error-flag", TFaultKind::ErrorFlag},
    {"no-answer", TFaultKind::NoAnswer},
    {"slow", TFaultKind::Slow},
    {"wrong-value", TFaultKind::WrongValue}};

TFaultKind ParseFaultKind(const std::string& Text, const std::string& Path) {
  std::string Known;
  for (const auto& [Name, Kind] : FaultKindNames) {
    if (Text == Name) {
      return Kind;
    }
    Known += (Known.empty() ? "" : ", ") + std::string(Name);
  }
  throw EScenarioError(Path + ": unknown fault kind \"" + Text + "\" (known: " + Known + ")");
}

// A wrong value as the scenario gives it: a number, a text or true/false.
TLinkValue WrongValueOf(const nlohmann::json& Value, const std::string& Path) {
  if (Value.is_boolean()) {
    return Value.get<bool>();
  }
  if (Value.is_number_integer()) {
    return Value.get<std::int64_t>();
  }
  if (Value.is_number()) {
    return Value.get<double>();
  }
  if (Value.is_string()) {
    return Value.get<std::string>();
  }
  throw EScenarioError(Path + ": expected a number, a text, true or false");
}

TFaultRule ParseFaultRule(const TScenarioSection& F) {
  F.OnlyKeys(
      {"command", "kind", "from_call", "calls", "message", "code", "delay_ms", "field", "value"});
  TFaultRule Rule;
  Rule.Command = F.Text("command", "");
  Rule.Kind = ParseFaultKind(F.Text("kind", "raise"), F.FieldPath("kind"));
  ReadCallSpan(F, Rule.FromCall, Rule.Calls);
  Rule.Message = F.Text("message", Rule.Message);
  Rule.Code = static_cast<int>(
      F.IntIn("code", Rule.Code, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  Rule.DelayMs = F.RealIn("delay_ms", Rule.DelayMs, 0, 86400000);
  Rule.Field = F.Text("field", "");
  if (Rule.Kind == TFaultKind::WrongValue) {
    if (!F.Has("value")) {
      throw EScenarioError(F.FieldPath("value") + ": a wrong-value fault needs the value to give");
    }
    Rule.Value = WrongValueOf(F.Raw("value"), F.FieldPath("value"));
  }
  return Rule;
}
}  // namespace

void TSimInstrument::LoadScenario(const nlohmann::json& Scenario) {
  const TScenarioSection Root(Scenario, "");
  std::lock_guard G(FMutex);
  for (const auto& [Key, Value] : Scenario.items()) {
    if (Key == "seed") {
      const std::int64_t Seed = Root.Int("seed", 1);
      if (Seed < 0) {
        throw EScenarioError("seed: expected a non-negative integer");
      }
      FSeed = static_cast<std::uint64_t>(Seed);
      FEnv.Reseed(FSeed);
      continue;
    }
    if (Key == "description") {
      Root.Text("description", "");
      continue;
    }
    if (Key == "faults") {
      if (!Value.is_array()) {
        throw EScenarioError("faults: expected a list");
      }
      for (std::size_t I = 0; I < Value.size(); ++I) {
        const TScenarioSection F(Value[I], "faults[" + std::to_string(I) + "]");
        TFaultRule Rule = ParseFaultRule(F);
        if (FHandlers.count(Rule.Command) == 0) {
          throw EScenarioError(F.FieldPath("command") +
                               ": the simulated instrument has no command \"" + Rule.Command +
                               "\"");
        }
        FFaults.push_back(std::move(Rule));
      }
      continue;
    }
    TSimModel* Owner = nullptr;
    for (const auto& M : FModels) {
      for (const auto& K : M->ScenarioKeys()) {
        if (K == Key) {
          Owner = M.get();
        }
      }
    }
    if (Owner == nullptr) {
      std::string Known = "seed, description, faults";
      for (const auto& M : FModels) {
        for (const auto& K : M->ScenarioKeys()) {
          Known += ", " + K;
        }
      }
      throw EScenarioError(Key + ": unknown scenario section (known: " + Known + ")");
    }
    Owner->LoadScenario(Key, Root.Section(Key));
  }
}

void TSimInstrument::AddFault(TFaultRule Rule) {
  std::lock_guard G(FMutex);
  FFaults.push_back(std::move(Rule));
}

std::vector<std::string> TSimInstrument::Commands() const {
  std::lock_guard G(FMutex);
  std::vector<std::string> Names;
  for (const auto& [Name, Handler] : FHandlers) {
    Names.push_back(Name);
  }
  return Names;
}

int TSimInstrument::CallCount(const std::string& Command) const {
  std::lock_guard G(FMutex);
  const auto It = FCallCounts.find(Command);
  return It == FCallCounts.end() ? 0 : It->second;
}

namespace {
// Value in the type of Field, where it fits: a number fits a number or a list of
// numbers (every element), a text a text, true or false a flag.
std::optional<TLinkValue> FittedTo(const TLinkValue& Field, const TLinkValue& Value) {
  const double* Real = std::get_if<double>(&Value);
  const std::int64_t* Whole = std::get_if<std::int64_t>(&Value);
  const bool Number = Real != nullptr || Whole != nullptr;
  const double AsReal = Real != nullptr    ? *Real
                        : Whole != nullptr ? static_cast<double>(*Whole)
                                           : 0;
  const std::int64_t AsWhole = Whole != nullptr ? *Whole : SaturatedReading(AsReal);
  if (std::holds_alternative<std::int64_t>(Field) && Number) {
    return AsWhole;
  }
  if (std::holds_alternative<double>(Field) && Number) {
    return AsReal;
  }
  if (const auto* List = std::get_if<std::vector<std::int64_t>>(&Field);
      List != nullptr && Number) {
    return std::vector<std::int64_t>(List->size(), AsWhole);
  }
  if (Field.index() == Value.index()) {
    return Value;
  }
  return std::nullopt;
}

// A wrong-value fault: the named field, or every field the value fits, reads
// the rule's value.
void PutWrongValue(TLinkReply& Reply, const TFaultRule& Rule) {
  bool Named = false;
  for (auto& [Name, Field] : Reply.Fields) {
    if (!Rule.Field.empty() && Name != Rule.Field) {
      continue;
    }
    Named = true;
    if (auto Fitted = FittedTo(Field, Rule.Value)) {
      Field = std::move(*Fitted);
    } else if (!Rule.Field.empty()) {
      throw ECommandError("the wrong-value fault on \"" + Rule.Command + "\" gives " +
                          LinkValueToText(Rule.Value) + " to the field \"" + Name +
                          "\", which holds " + LinkValueToText(Field));
    }
  }
  if (!Rule.Field.empty() && !Named) {
    std::string Known;
    for (const auto& [Name, Field] : Reply.Fields) {
      Known += (Known.empty() ? "" : ", ") + Name;
    }
    throw ECommandError("the wrong-value fault on \"" + Rule.Command + "\" names the field \"" +
                        Rule.Field + "\", but its reply has " +
                        (Known.empty() ? std::string("no fields") : Known));
  }
}

// The answer as a fault that lets the command answer changes it.
void ApplyFault(TSimAnswer& A, const TFaultRule& Fault) {
  switch (Fault.Kind) {
    case TFaultKind::ErrorFlag:
      A.Reply.Common = {true, Fault.Code, Fault.Message};
      break;
    case TFaultKind::NoAnswer:
      A.Duration = Forever;
      break;
    case TFaultKind::Slow:
      A.Duration += Fault.DelayMs;
      break;
    case TFaultKind::WrongValue:
      PutWrongValue(A.Reply, Fault);
      break;
    case TFaultKind::Raise:
      break;
  }
}
}  // namespace

TSimAnswer TSimInstrument::Answer(const std::string& Command, const TLinkArgs& Args) {
  std::lock_guard G(FMutex);
  const int Call = ++FCallCounts[Command];
  const TFaultRule* Fault = nullptr;
  for (const auto& F : FFaults) {
    if (F.Command == Command && CoversCall(Call, F.FromCall, F.Calls)) {
      Fault = &F;
      break;
    }
  }
  if (Fault != nullptr && Fault->Kind == TFaultKind::Raise) {
    throw ECommandError("command \"" + Command + "\" failed: " + Fault->Message);
  }
  const auto Handler = FHandlers.find(Command);
  if (Handler == FHandlers.end()) {
    throw ECommandError("the simulated instrument does not know the command \"" + Command + "\"");
  }
  TSimAnswer A = Handler->second(Args);
  if (Fault != nullptr) {
    ApplyFault(A, *Fault);
  }
  return A;
}

std::string TSimInstrument::BringToRest() {
  std::string Out;
  for (const auto& Step : RestSteps()) {
    const TLinkRequest Request{Step.Command, Step.Args, RestTimeOut, {}};
    std::string Said = Step.Done;
    try {
      const TLinkReply Reply =
          Step.Started ? WaitForResponse(CallAsync(Request), RestTimeOut, {}) : Call(Request);
      if (Reply.Common.ErrorFlag) {
        Said = std::string(Step.Command) + " refused: " + Reply.Common.ErrorText;
      }
    } catch (const std::exception& E) {
      Said = std::string(Step.Command) + " failed: " + E.what();
    }
    if (!Said.empty()) {
      Out += (Out.empty() ? "" : ", ") + Said;
    }
  }
  return Out;
}

TLinkReply TSimInstrument::Call(const TLinkRequest& Request) {
  TSimAnswer A = Answer(Request.Command, Request.Args);
  if (A.Duration > 0) {
    AwaitAnswer(FClock, Request.Command, FClock.Now() + A.Duration, Request.TimeOut, Request.Stop);
  }
  A.Reply.InstrumentMs = A.Duration;
  return std::move(A.Reply);
}

int TSimInstrument::CallAsync(const TLinkRequest& Request) {
  TSimAnswer A = Answer(Request.Command, Request.Args);
  return FAsync.Add(Request.Command, std::move(A.Reply), FClock.Now() + A.Duration);
}

TLinkReply TSimInstrument::WaitForResponse(int Id, int TimeOut, std::stop_token Stop) {
  return FAsync.Wait(Id, TimeOut, std::move(Stop));
}

}  // namespace solvane
