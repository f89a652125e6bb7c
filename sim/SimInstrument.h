#pragma once

// The simulated instrument: a model with state and time behind the instrument
// link. Each subsystem is a model of its own that answers its commands; the
// instrument routes commands to them, injects the faults a scenario asks for,
// and lets answers take the time the device would take, on the one clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/instrument/AsyncAnswers.h"
#include "platform/instrument/Link.h"
#include "platform/instrument/Replies.h"
#include "platform/jobs/Clock.h"
#include "sim/Scenario.h"

namespace solvane {

// What a model answers: the reply and how long the device takes to give it.
struct TSimAnswer {
  TLinkReply Reply;
  TClockMs Duration = 0;
};

using TSimHandler = std::function<TSimAnswer(const TLinkArgs& Args)>;

// The parts every model may use: the clock, the seeded noise source, argument access.
class TSimEnvironment {
 public:
  TSimEnvironment(IClock& Clock, std::uint64_t Seed) : FClock(Clock), FRandom(Seed) {}
  IClock& Clock() const { return FClock; }
  TClockMs Now() const { return FClock.Now(); }
  // Normal noise with the given standard deviation (0 gives 0).
  double Noise(double StdDev);
  void Reseed(std::uint64_t Seed) { FRandom.seed(Seed); }
  // Where the answers of started commands are kept, so that a model can end
  // one early: every started Command not answered yet answers now with Reply.
  void KeepAnswersIn(TAsyncAnswers& Answers) { FAnswers = &Answers; }
  void AnswerNow(const std::string& Command, const TLinkReply& Reply) const {
    if (FAnswers != nullptr) {
      FAnswers->AnswerNow(Command, Reply);
    }
  }

 private:
  IClock& FClock;
  std::mt19937_64 FRandom;
  TAsyncAnswers* FAnswers = nullptr;
};

class TSimModel {
 public:
  virtual ~TSimModel() = default;
  // Scenario sections this model reads ("power", "camera", ...).
  virtual std::vector<std::string> ScenarioKeys() const = 0;
  // Applies a section; throws EScenarioError naming the field.
  virtual void LoadScenario(const std::string& Key, const TScenarioSection& Section) = 0;
  // Registers the model's commands with Add("TClass.Command", handler).
  virtual void Register(const std::function<void(const std::string&, TSimHandler)>& Add) = 0;
};

// A reading rounded to the nearest integer and held within what a 32-bit field
// carries, as a sensor's converter saturates.
std::int32_t SaturatedReading(double Value);

// Argument access for handlers, with messages that name the command.
std::int64_t IntArg(const TLinkArgs& Args, std::size_t Index, const char* Command);
bool BoolArg(const TLinkArgs& Args, std::size_t Index, const char* Command);

// Whether a rule for calls FromCall on, Calls of them (0: every call from then
// on), applies to call number Call of its command.
bool CoversCall(std::int64_t Call, int FromCall, int Calls);
// Reads a rule's "from_call" (1 or more) and "calls" (0 or more) into FromCall and Calls.
void ReadCallSpan(const TScenarioSection& S, int& FromCall, int& Calls);

enum class TFaultKind { Raise, ErrorFlag, NoAnswer, Slow, WrongValue };

// A fault injected into one command: from its FromCall-th call on, for Calls
// calls (0: every call from then on).
struct TFaultRule {
  std::string Command;
  TFaultKind Kind = TFaultKind::Raise;
  int FromCall = 1;
  int Calls = 0;
  std::string Message = "simulated failure";
  int Code = 1;
  TClockMs DelayMs = 5000;             // Slow: how much later than healthy the answer comes
  std::string Field;                   // WrongValue: the reply field; empty: every field Value fits
  TLinkValue Value = std::int64_t{0};  // WrongValue: what the field reads instead
};

class TSimInstrument final : public IInstrumentLink {
 public:
  explicit TSimInstrument(IClock& Clock, std::uint64_t Seed = 1);
  ~TSimInstrument() override;

  // Applies a scenario document: "seed", the models' sections, "faults".
  void LoadScenario(const nlohmann::json& Scenario);
  void AddFault(TFaultRule Rule);
  std::uint64_t Seed() const { return FSeed; }

  TLinkReply Call(const TLinkRequest& Request) override;
  int CallAsync(const TLinkRequest& Request) override;
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override;

  // Commands the simulator answers, sorted.
  std::vector<std::string> Commands() const;
  // How often a command was called so far.
  int CallCount(const std::string& Command) const;
  // What a reset does once the instrument's client is gone: the block and the
  // cover heater are switched off and both motors stop where they are; the lamp
  // stays as it is. Returns what it did, "block off, cover heater off, motors
  // stopped", a step that failed named with why.
  std::string BringToRest();

  // A model by type, for scenario code and the engineer's hand actions.
  template <class TModel>
  TModel& Model() const {
    for (const auto& M : FModels) {
      if (auto* P = dynamic_cast<TModel*>(M.get())) {
        return *P;
      }
    }
    throw std::logic_error("the simulated instrument has no such model");
  }
  // Serialises access to model state from outside a command (hand actions).
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock(FMutex); }

 private:
  // Runs the handler with faults applied; the answer's Duration is Forever for no answer.
  TSimAnswer Answer(const std::string& Command, const TLinkArgs& Args);

  IClock& FClock;
  std::uint64_t FSeed;
  TSimEnvironment FEnv;
  std::vector<std::unique_ptr<TSimModel>> FModels;
  std::map<std::string, TSimHandler> FHandlers;
  std::vector<TFaultRule> FFaults;
  std::map<std::string, int> FCallCounts;
  TAsyncAnswers FAsync{FClock};
  mutable std::mutex FMutex;
};

}  // namespace solvane
