#include "platform/sim/SimInstrument.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>

#include "platform/sim/SimAccess.h"
#include "platform/sim/SimCamera.h"
#include "platform/sim/SimDetection.h"
#include "platform/sim/SimDrawer.h"
#include "platform/sim/SimEeprom.h"
#include "platform/sim/SimOptics.h"
#include "platform/sim/SimRunSequencer.h"
#include "platform/sim/SimScanner.h"
#include "platform/sim/SimSystem.h"
#include "platform/sim/SimThermal.h"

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
TFaultKind ParseFaultKind(const std::string& Text, const std::string& Path) {
  if (Text == "raise") {
    return TFaultKind::Raise;
  }
  if (Text == "error-flag") {
    return TFaultKind::ErrorFlag;
  }
  if (Text == "no-answer") {
    return TFaultKind::NoAnswer;
  }
  throw EScenarioError(Path + ": unknown fault kind \"" + Text +
                       "\" (known: raise, error-flag, no-answer)");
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
        F.OnlyKeys({"command", "kind", "from_call", "calls", "message", "code"});
        TFaultRule Rule;
        Rule.Command = F.Text("command", "");
        if (FHandlers.count(Rule.Command) == 0) {
          throw EScenarioError(F.FieldPath("command") +
                               ": the simulated instrument has no command \"" + Rule.Command +
                               "\"");
        }
        Rule.Kind = ParseFaultKind(F.Text("kind", "raise"), F.FieldPath("kind"));
        ReadCallSpan(F, Rule.FromCall, Rule.Calls);
        Rule.Message = F.Text("message", Rule.Message);
        Rule.Code = static_cast<int>(F.IntIn("code", Rule.Code, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));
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
  if (Fault != nullptr && Fault->Kind == TFaultKind::ErrorFlag) {
    A.Reply.Common = {true, Fault->Code, Fault->Message};
  }
  if (Fault != nullptr && Fault->Kind == TFaultKind::NoAnswer) {
    A.Duration = Forever;
  }
  return A;
}

TLinkReply TSimInstrument::Call(const TLinkRequest& Request) {
  TSimAnswer A = Answer(Request.Command, Request.Args);
  if (A.Duration > 0) {
    AwaitAnswer(FClock, Request.Command, FClock.Now() + A.Duration, Request.TimeOut, Request.Stop);
  }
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
