#include "engine/VisitPlan.h"

#include "platform/jobs/InputFile.h"

#include <fstream>
#include <set>

namespace solvane::engine {

namespace {
using TPlanJson = nlohmann::json;

void RefuseUnknown(const TPlanJson& Object, const std::set<std::string>& Known,
                   const std::string& Where) {
  for (const auto& [Key, Value] : Object.items()) {
    if (!Known.contains(Key)) {
      throw EPlanError(Where + Key + ": unknown field");
    }
  }
}

std::uint64_t ParseSeed(const TPlanJson& Seed) {
  if (!Seed.is_number_unsigned()) {
    throw EPlanError("seed: must be a non-negative integer");
  }
  return Seed.get<std::uint64_t>();
}

TTimeScale ParseScale(const TPlanJson& Scale) {
  if (Scale.is_number() && TTimeScale::InRange(Scale.get<double>())) {
    return {Scale.get<double>(), false};
  }
  if (Scale.is_string() && Scale.get<std::string>() == "max") {
    return {1.0, true};
  }
  throw EPlanError("time_scale: must be a number from 0.01 to 10000 or \"max\"");
}

std::variant<std::string, int> ParseCheckName(const TPlanJson& Check, const std::string& Where) {
  if (Check.is_string() && !Check.get<std::string>().empty()) {
    return Check.get<std::string>();
  }
  if (Check.is_number_integer() && Check.get<std::int64_t>() > 0 &&
      Check.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
    return Check.get<int>();
  }
  throw EPlanError(Where + "check: must be a class name or a check number");
}

int ParseRepeat(const TPlanJson& Repeat, const std::string& Where) {
  if (!Repeat.is_number_integer() || Repeat.get<std::int64_t>() < 1 ||
      Repeat.get<std::int64_t>() > MaxRepeat) {
    throw EPlanError(Where + "repeat: must be a number of runs from 1 to " +
                     std::to_string(MaxRepeat));
  }
  return Repeat.get<int>();
}

bool ParseFlag(const TPlanJson& Entry, const char* Name, const std::string& Where) {
  if (!Entry.contains(Name)) {
    return false;
  }
  if (!Entry[Name].is_boolean()) {
    throw EPlanError(Where + Name + ": must be true or false");
  }
  return Entry[Name].get<bool>();
}

// "judgement": "yes" | "no" | "skip", with an optional "note".
std::optional<TJudgement> ParseJudgement(const TPlanJson& Entry, const std::string& Where) {
  if (!Entry.contains("judgement")) {
    if (Entry.contains("note")) {
      throw EPlanError(Where + "note: goes with a judgement");
    }
    return std::nullopt;
  }
  const TPlanJson& Word = Entry["judgement"];
  const auto Kind = Word.is_string() ? JudgementOf(Word.get<std::string>()) : std::nullopt;
  if (!Kind) {
    throw EPlanError(Where + "judgement: must be \"yes\", \"no\" or \"skip\"");
  }
  TJudgement Out{*Kind, "", TJudgement::TGiver::Plan};
  if (Entry.contains("note")) {
    if (!Entry["note"].is_string()) {
      throw EPlanError(Where + "note: must be a text");
    }
    Out.Note = Entry["note"].get<std::string>();
  }
  return Out;
}

TPlanEntry ParseEntry(const TPlanJson& Entry, const std::string& Where) {
  if (!Entry.is_object()) {
    throw EPlanError(Where.substr(0, Where.size() - 1) + ": must be an object");
  }
  RefuseUnknown(
      Entry, {"check", "answers", "stop_on_failure", "repeat", "offer_repeat", "judgement", "note"},
      Where);
  if (!Entry.contains("check")) {
    throw EPlanError(Where + "check: missing");
  }
  TPlanEntry Out;
  Out.Check = ParseCheckName(Entry["check"], Where);
  if (Entry.contains("answers")) {
    if (!Entry["answers"].is_string()) {
      throw EPlanError(Where + "answers: must be a string of comma-separated inputs");
    }
    try {
      Out.Answers = ParseAnswers(Entry["answers"].get<std::string>());
    } catch (const EAnswerError& E) {
      throw EPlanError(Where + "answers: " + E.what());
    }
  }
  Out.StopOnFailure = ParseFlag(Entry, "stop_on_failure", Where);
  if (Entry.contains("repeat")) {
    Out.Repeat = ParseRepeat(Entry["repeat"], Where);
  }
  Out.OfferRepeat = ParseFlag(Entry, "offer_repeat", Where);
  Out.Judgement = ParseJudgement(Entry, Where);
  return Out;
}

std::vector<TPlanEntry> ParseChecks(const TPlanJson& Checks) {
  if (!Checks.is_array() || Checks.empty()) {
    throw EPlanError("checks: must be a non-empty list");
  }
  std::vector<TPlanEntry> Out;
  for (std::size_t I = 0; I < Checks.size(); ++I) {
    Out.push_back(ParseEntry(Checks[I], "checks[" + std::to_string(I + 1) + "]."));
  }
  return Out;
}

// "engineer", "customer", "site": optional texts.
TServiceParty ParseParty(const TPlanJson& Document) {
  TServiceParty Party;
  for (auto [Name, Into] :
       {std::pair{"engineer", &Party.Engineer}, std::pair{"customer", &Party.Customer},
        std::pair{"site", &Party.Site}}) {
    if (Document.contains(Name)) {
      if (!Document[Name].is_string()) {
        throw EPlanError(std::string(Name) + ": must be a text");
      }
      *Into = Document[Name].get<std::string>();
    }
  }
  return Party;
}
}  // namespace

TVisitPlan ParseVisitPlan(const TPlanJson& Document) {
  if (!Document.is_object()) {
    throw EPlanError("the plan must be a JSON object");
  }
  RefuseUnknown(Document,
                {"engineer", "customer", "site", "scenario", "seed", "time_scale", "checks"}, "");
  if (!Document.contains("checks")) {
    throw EPlanError("checks: missing");
  }
  TVisitPlan Plan;
  Plan.Party = ParseParty(Document);
  if (Document.contains("scenario")) {
    if (!Document["scenario"].is_string() || Document["scenario"].get<std::string>().empty()) {
      throw EPlanError("scenario: must be the path of a scenario file");
    }
    Plan.ScenarioFile = std::filesystem::path(Document["scenario"].get<std::string>());
  }
  if (Document.contains("seed")) {
    Plan.Seed = ParseSeed(Document["seed"]);
  }
  if (Document.contains("time_scale")) {
    Plan.TimeScale = ParseScale(Document["time_scale"]);
  }
  Plan.Checks = ParseChecks(Document["checks"]);
  return Plan;
}

TVisitPlan ParseVisitPlanText(std::string_view Text) {
  TPlanJson Document;
  try {
    Document = TPlanJson::parse(Text);
  } catch (const TPlanJson::exception& E) {
    // A number too large for a double is refused as out of range, not as a parse error.
    throw EPlanError(std::string("not JSON: ") + E.what());
  }
  return ParseVisitPlan(Document);
}

TVisitPlan LoadVisitPlan(const std::filesystem::path& File) {
  std::string Why;
  const auto Text = ReadInputFile(File, MaxPlanBytes, Why);
  if (!Text) {
    throw EPlanError("the visit plan " + File.string() + " " + Why);
  }
  try {
    return ParseVisitPlanText(*Text);
  } catch (const EPlanError& E) {
    throw EPlanError(File.string() + ": " + E.what());
  }
}

}  // namespace solvane::engine
