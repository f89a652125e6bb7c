// The inputs a run takes at its edges: each refused with a message that says
// what is wrong, before anything runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Answers.h"
#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "sim/Scenario.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

struct TRefusal {
  std::string Input;
  const char* Message;
};

TEST(EdgeInputs, WaitTakesPlainSecondsTheClockCanCount) {
  const TRefusal Refused[] = {
      {"wait:1e15", "from 0 to 1000000"}, {"wait:0x10", "from 0 to 1000000"},
      {"wait:1e3", "from 0 to 1000000"},  {"wait:inf", "from 0 to 1000000"},
      {"wait:nan", "from 0 to 1000000"},  {"wait:+5", "from 0 to 1000000"},
      {"wait:.", "from 0 to 1000000"},    {"wait:1000000.5", "from 0 to 1000000"},
  };
  for (const auto& [Input, Message] : Refused) {
    EXPECT_THROW(
        {
          try {
            engine::ParseAnswer(Input);
          } catch (const engine::EAnswerError& E) {
            EXPECT_THAT(E.what(), HasSubstr(Message)) << Input;
            throw;
          }
        },
        engine::EAnswerError)
        << Input;
  }
  for (const auto& [Input, Seconds] :
       {std::pair{"wait:0", 0.0}, {"wait:2.5", 2.5}, {"wait:5.", 5.0}, {"wait:1000000", 1e6}}) {
    EXPECT_DOUBLE_EQ(engine::ParseAnswer(Input).Seconds, Seconds) << Input;
  }
}

TEST(EdgeInputs, AnInteractiveBadInputIsNotNumberedAndALongOneIsShortened) {
  try {
    engine::ParseAnswer("maybe" + std::string(5000, 'x'));
    FAIL();
  } catch (const engine::EAnswerError& E) {
    const std::string Message = E.what();
    EXPECT_EQ(Message.rfind("bad answer \"maybexxx", 0), 0u) << Message;
    EXPECT_THAT(Message, HasSubstr("xxx...\""));
    EXPECT_LT(Message.size(), 600u);
  }
}

TEST(EdgeInputs, TheTimeScaleIsAFiniteNumberInItsRange) {
  for (const char* Text :
       {"nan", "inf", "-1", "0", "1e-300", "0.001", "1e308", "20000", "0x10", "", "fast"}) {
    try {
      engine::TTimeScale::Parse(Text);
      ADD_FAILURE() << Text << " was accepted";
    } catch (const engine::EHostError& E) {
      EXPECT_THAT(E.what(), HasSubstr("neither a number from 0.01 to 10000 nor \"max\""));
    }
  }
  EXPECT_DOUBLE_EQ(engine::TTimeScale::Parse("0.01").Factor, 0.01);
  EXPECT_DOUBLE_EQ(engine::TTimeScale::Parse("10000").Factor, 10000);
  EXPECT_TRUE(engine::TTimeScale::Parse("max").Max);
  try {
    engine::TTimeScale::Parse(std::string(400, '9'));
  } catch (const engine::EHostError& E) {
    EXPECT_LT(std::string(E.what()).size(), 120u) << "a long token is shortened";
  }
}

TEST(EdgeInputs, AScenarioIsARegularFileOfModestSize) {
  const auto Big = std::filesystem::temp_directory_path() /
                   ("solvane-big-scenario-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream Out(Big);
    Out << "{\"seed\": 1" << std::string(MaxScenarioBytes, ' ') << "}";
  }
  const TRefusal Refused[] = {
      {"/dev/zero", "is not a regular file"},
      {std::filesystem::temp_directory_path().string(), "is not a regular file"},
      {Big.string(), "is larger than 1 MiB"},
      {"/nonexistent.json", "cannot be read"}};
  for (const auto& [File, Message] : Refused) {
    try {
      LoadScenarioFile(File);
      ADD_FAILURE() << File << " was read";
    } catch (const EScenarioError& E) {
      EXPECT_THAT(E.what(), HasSubstr(Message));
    }
  }
  std::filesystem::remove(Big);
}

TEST(EdgeInputs, AMalformedCatalogueNamesItsField) {
  const TRefusal Refused[] = {
      {R"({"checks": [{"class": "A.TA", "number": 1, "title": "A"}, {"class": "B.TB"}]})",
       "checks[1].number: missing"},
      {R"({"checks": [{"class": "A.TA", "number": "1101", "title": "A"}]})",
       "checks[0].number: expected a check number"},
      {R"({"checks": [{"class": "A.TA", "number": 1, "title": "A", "fields": ["x", 2]}]})",
       "checks[0].fields[1]: expected a text"},
      {R"({"checks": [{"class": "A.TA", "number": 1, "title": "A", "buttons": {"five": "x"}}]})",
       "checks[0].buttons.five: a button is named by its number"},
      {R"({"checks": [{"class": 7, "number": 1, "title": "A"}]})", "checks[0].class: expected"},
      {R"({"check": []})", "checks: expected a list of checks"},
      {R"({"checks": [)", "not valid JSON"},
  };
  for (const auto& [Json, Message] : Refused) {
    try {
      engine::TCatalogue::Parse(Json, "catalogue.json");
      ADD_FAILURE() << Json << " was accepted";
    } catch (const std::runtime_error& E) {
      EXPECT_THAT(E.what(),
                  HasSubstr(std::string("catalogue.json: malformed catalogue: ") + Message))
          << Json;
    }
  }
}

}  // namespace
}  // namespace solvane::test
