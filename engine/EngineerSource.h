#pragma once

// Where the engineer's inputs come from: an answers script, the terminal, later
// a browser. The engine's feed asks a source for one input after the other.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/Answers.h"
#include "engine/EngineerDesk.h"
#include "engine/Outcome.h"
#include "engine/RunView.h"
#include "platform/jobs/Clock.h"

namespace solvane::engine {

// What a source may look at while it waits for an input.
struct TSourceContext {
  IClock& Clock;
  const TEngineerDesk& Desk;
  IRunView& View;
};

class IEngineerSource {
 public:
  virtual ~IEngineerSource() = default;
  // A run begins: inputs left over from an earlier wake-up are dropped.
  virtual void Begin() {}
  // The next input; none when the source has run out, or when woken.
  virtual std::optional<TAnswer> Next(const TSourceContext& Context) = 0;
  // Ends a Next() that is blocked for input (from another thread).
  virtual void Wake() {}
  // A scripted source ends the run on an answer that does not fit; a person
  // gets a note and answers again.
  virtual bool Scripted() const = 0;
  // Who gives the judgements that come from this source.
  virtual TJudgement::TGiver Giver() const { return TJudgement::TGiver::Engineer; }
  // Why the check is ended once the source has run out.
  virtual std::string ExhaustedReason() const = 0;
};

// The inputs of an answers script, in order: given in advance, by the command
// line's script or by a visit plan.
class TScriptSource final : public IEngineerSource {
 public:
  explicit TScriptSource(std::vector<TAnswer> Answers,
                         TJudgement::TGiver By = TJudgement::TGiver::Script)
      : FAnswers(std::move(Answers)), FBy(By) {}
  std::optional<TAnswer> Next(const TSourceContext&) override {
    if (FNext >= FAnswers.size()) {
      return std::nullopt;
    }
    return FAnswers[FNext++];
  }
  bool Scripted() const override { return true; }
  TJudgement::TGiver Giver() const override { return FBy; }
  std::string ExhaustedReason() const override { return "answers exhausted"; }

 private:
  std::vector<TAnswer> FAnswers;
  TJudgement::TGiver FBy;
  std::size_t FNext = 0;
};

}  // namespace solvane::engine
