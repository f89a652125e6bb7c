#pragma once

// The plan of a service visit: the instrument to work on and the checks to run
// on it, one after the other (docs/visits.md).

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Answers.h"
#include "engine/Bench.h"
#include "engine/ModuleLoader.h"
#include "engine/Outcome.h"
#include "engine/ServiceParty.h"

namespace solvane::engine {

// A plan that cannot run; the message names the field.
class EPlanError : public EHostError {
 public:
  using EHostError::EHostError;
};

// The most runs of one check on its object a plan or a command line may ask for.
inline constexpr int MaxRepeat = 1000;

struct TPlanEntry {
  std::variant<std::string, int> Check;         // class or catalogue number
  std::optional<std::vector<TAnswer>> Answers;  // none: the engineer answers at the terminal
  bool StopOnFailure = false;
  std::optional<int> Repeat;  // runs of the check on one object, unattended
  bool OfferRepeat = false;   // offer the engineer another run after each verdict
  // The engineer's judgement of a check without a verdict of its own, in advance.
  std::optional<TJudgement> Judgement;
};

struct TVisitPlan {
  TServiceParty Party;
  std::optional<std::filesystem::path> ScenarioFile;
  std::optional<std::uint64_t> Seed;
  std::optional<TTimeScale> TimeScale;
  std::vector<TPlanEntry> Checks;
};

// A plan is a short file; anything larger is no plan.
inline constexpr std::uintmax_t MaxPlanBytes = 1024 * 1024;

// Throws EPlanError for an unknown field or a bad value.
TVisitPlan ParseVisitPlan(const nlohmann::json& Document);
// A plan file's text; throws EPlanError for text that is no JSON or no plan.
TVisitPlan ParseVisitPlanText(std::string_view Text);
// Throws EPlanError (prefixed with the file) for an unreadable or bad plan.
TVisitPlan LoadVisitPlan(const std::filesystem::path& File);

}  // namespace solvane::engine
