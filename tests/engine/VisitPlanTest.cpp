#include "engine/VisitPlan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>

#include "engine/Visit.h"

namespace solvane::engine {
namespace {

using ::testing::HasSubstr;

TEST(VisitPlan, AValidPlanGivesTheInstrumentAndTheChecks) {
  const auto Plan = ParseVisitPlan(nlohmann::json::parse(R"({
      "scenario": "data/scenarios/healthy.json", "seed": 4, "time_scale": "max",
      "checks": [ {"check": "Checkpowersupply.TCheckPowerSupply"},
                  {"check": 1201, "answers": "6,wait:5,5,end", "stop_on_failure": true,
                   "repeat": 3} ] })"));
  EXPECT_EQ(Plan.ScenarioFile, std::filesystem::path("data/scenarios/healthy.json"));
  EXPECT_EQ(Plan.Seed, 4U);
  ASSERT_TRUE(Plan.TimeScale);
  EXPECT_TRUE(Plan.TimeScale->Max);
  ASSERT_EQ(Plan.Checks.size(), 2U);
  EXPECT_EQ(std::get<std::string>(Plan.Checks[0].Check), "Checkpowersupply.TCheckPowerSupply");
  EXPECT_FALSE(Plan.Checks[0].Answers);
  EXPECT_FALSE(Plan.Checks[0].StopOnFailure);
  EXPECT_FALSE(Plan.Checks[0].Repeat);
  EXPECT_EQ(std::get<int>(Plan.Checks[1].Check), 1201);
  ASSERT_TRUE(Plan.Checks[1].Answers);
  EXPECT_EQ(Plan.Checks[1].Answers->size(), 4U);
  EXPECT_TRUE(Plan.Checks[1].StopOnFailure);
  EXPECT_EQ(Plan.Checks[1].Repeat, 3);
}

TEST(VisitPlan, WithoutOverridesTheInstrumentIsLeftToTheOptions) {
  const auto Plan = ParseVisitPlan(nlohmann::json::parse(R"({"checks": [{"check": 1101}]})"));
  EXPECT_FALSE(Plan.ScenarioFile);
  EXPECT_FALSE(Plan.Seed);
  EXPECT_FALSE(Plan.TimeScale);
}

struct TBadPlan {
  const char* Json;
  const char* Message;
};

class BadVisitPlan : public ::testing::TestWithParam<TBadPlan> {};

TEST_P(BadVisitPlan, IsRefusedNamingTheField) {
  try {
    ParseVisitPlan(nlohmann::json::parse(GetParam().Json));
    FAIL() << "accepted " << GetParam().Json;
  } catch (const EPlanError& E) {
    EXPECT_THAT(E.what(), HasSubstr(GetParam().Message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, BadVisitPlan,
    ::testing::Values(
        TBadPlan{R"({"checks": [{"check": 1101}], "operator": "me"})", "operator: unknown field"},
        TBadPlan{R"({"checks": [{"check": 1101, "answer": "next"}]})",
                 "checks[1].answer: unknown field"},
        TBadPlan{R"({"checks": [{"check": 1101}, {"check": true}]})",
                 "checks[2].check: must be a class name or a check number"},
        TBadPlan{R"({"checks": [{"check": -4}]})", "checks[1].check"},
        TBadPlan{R"({"checks": [{"answers": "next"}]})", "checks[1].check: missing"},
        TBadPlan{R"({"checks": [{"check": 1101, "answers": "next,maybe"}]})",
                 "checks[1].answers: answer 2: bad answer \"maybe\""},
        TBadPlan{R"({"checks": [{"check": 1101, "answers": 5}]})", "checks[1].answers"},
        TBadPlan{R"({"checks": [{"check": 1101, "stop_on_failure": "yes"}]})",
                 "checks[1].stop_on_failure"},
        TBadPlan{R"({"checks": [{"check": 1101, "repeat": 0}]})", "checks[1].repeat"},
        TBadPlan{R"({"checks": [{"check": 1101, "repeat": 2.5}]})", "checks[1].repeat"},
        TBadPlan{R"({"checks": [{"check": 1101, "repeat": 1001}]})", "checks[1].repeat"},
        TBadPlan{R"({"checks": []})", "checks: must be a non-empty list"},
        TBadPlan{R"({"seed": 1})", "checks: missing"},
        TBadPlan{R"({"checks": [{"check": 1101}], "seed": -1})", "seed"},
        TBadPlan{R"({"checks": [{"check": 1101}], "time_scale": 0})", "time_scale"},
        TBadPlan{R"({"checks": [{"check": 1101}], "time_scale": "fast"})", "time_scale"},
        TBadPlan{R"({"checks": [{"check": 1101}], "scenario": 3})", "scenario"},
        TBadPlan{R"([1101])", "JSON object"}));

TEST(VisitPlan, AChecksClassOrNumberMustBeInTheModuleAndTheCatalogue) {
  const std::vector<TModuleClass> Classes = {
      {"Checkpowersupply.TCheckPowerSupply", "Checkpowersupply", "TCheckPowerSupply", true},
      {"Orbhelpers.TOrbHelper", "Orbhelpers", "TOrbHelper", false}};
  const TCatalogue Catalogue = TCatalogue::Parse(
      R"({"checks": [{"class": "Checkpowersupply.TCheckPowerSupply", "number": 1101,
                      "title": "Power"}]})",
      "test");
  const auto Found = PlanChecks(ParseVisitPlan(nlohmann::json::parse(R"({"checks": [{"check": 1101},
          {"check": "Checkpowersupply.TCheckPowerSupply", "answers": "end"}]})")),
                                Classes, Catalogue);
  ASSERT_EQ(Found.size(), 2U);
  EXPECT_EQ(Found[0].Check.ClassName, "Checkpowersupply.TCheckPowerSupply");
  EXPECT_EQ(Found[1].Check.Title, "Power");
  EXPECT_EQ(Found[1].RecordName(), "02-Checkpowersupply.TCheckPowerSupply.jsonl");

  const std::pair<const char*, const char*> Bad[] = {
      {R"({"checks": [{"check": 1101}, {"check": 9999}]})", "checks[2].check: the catalogue"},
      {R"({"checks": [{"check": "Checkpowersuply.TCheckPowerSupply"}]})",
       "did you mean Checkpowersupply.TCheckPowerSupply"},
      {R"({"checks": [{"check": "Orbhelpers.TOrbHelper"}]})", "checks[1].check: "}};
  for (const auto& [Json, Message] : Bad) {
    try {
      PlanChecks(ParseVisitPlan(nlohmann::json::parse(Json)), Classes, Catalogue);
      ADD_FAILURE() << "accepted " << Json;
    } catch (const EPlanError& E) {
      EXPECT_THAT(E.what(), HasSubstr(Message));
    }
  }
}

TEST(VisitPlan, APlanTextThatIsNoJsonIsAPlanErrorNamingTheFile) {
  const auto File = std::filesystem::temp_directory_path() / "solvane-overflowing-plan.json";
  for (const char* Text : {R"({"checks": [{"check": 1101}], "seed": 1e400})", R"({"checks": [)"}) {
    std::ofstream(File, std::ios::trunc) << Text;
    try {
      LoadVisitPlan(File);
      ADD_FAILURE() << Text;
    } catch (const EPlanError& E) {
      EXPECT_THAT(E.what(), HasSubstr(File.string() + ": not JSON")) << Text;
    }
  }
  std::filesystem::remove(File);
}

TEST(VisitPlan, APlanFileThatIsNoRegularFileOrTooLargeIsRefused) {
  const auto Big = std::filesystem::temp_directory_path() / "solvane-big-plan.json";
  std::ofstream(Big) << std::string(MaxPlanBytes + 1, ' ');
  for (const auto& [File, Why] :
       {std::pair<std::string, std::string>{"/dev/zero", "is not a regular file"},
        {Big.string(), "is larger than 1 MiB"},
        {"/nonexistent-plan.json", "cannot be read"}}) {
    try {
      LoadVisitPlan(File);
      ADD_FAILURE() << File;
    } catch (const EPlanError& E) {
      EXPECT_THAT(E.what(), ::testing::HasSubstr(Why)) << File;
    }
  }
  std::filesystem::remove(Big);
}

// A visit dated by hand must name a moment the calendar has, in the visit file's form.
TEST(VisitDate, OnlyARealUtcMomentDatesAVisit) {
  const std::pair<const char*, bool> Cases[] = {
      {"2026-03-15T09:00:00Z", true},
      {"2028-02-29T23:59:59Z", true},
      {"2026-02-29T09:00:00Z", false},
      {"2026-02-30T09:00:00Z", false},
      {"2026-03-15T24:00:00Z", false},
      {"2026-03-15T09:00:00", false},
      {"2026-03-15T09:00:00Z ", false},
      {"2026-3-5T09:00:00Z", false},
      {"", false},
  };
  for (const auto& [Text, Real] : Cases) {
    EXPECT_EQ(IsUtcTimestamp(Text), Real) << Text;
  }
}

}  // namespace
}  // namespace solvane::engine
