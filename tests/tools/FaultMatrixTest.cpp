// The fault matrix's rules, judged on small records.

#include <gtest/gtest.h>

#include "tools/faultmatrix/FaultMatrix.h"

namespace solvane::faultmatrix {
namespace {

using nlohmann::json;

std::vector<json> Record(const std::vector<std::string>& Lines) {
  std::vector<json> Out;
  for (const auto& L : Lines) {
    Out.push_back(json::parse(L));
  }
  return Out;
}

const std::vector<std::string> ResetOfHealthyRun = {"TCtrl.Off"};

struct TCase {
  const char* Name;
  TRunEnd Run;
  std::string Expected;  // the first violation, empty for none
};

TEST(FaultMatrix, JudgesARunByItsProcessAndItsRecord) {
  const auto Ended = R"({"event":"end","t":50,"reason":"x"})";
  const auto Exit3 = R"({"event":"exit","t":90,"code":3})";
  const std::vector<TCase> Cases = {
      {"a clean failure",
       {1, 0, false,
        Record({R"({"event":"done","t":5,"passed":false})", R"({"event":"exit","t":5,"code":1})"})},
       ""},
      {"a crash", {std::nullopt, 11, false, {}}, "crashed with signal 11"},
      {"a hang",
       {std::nullopt, 9, true, {}},
       "hung: still running when the wall-clock guard fired"},
      {"a cut record",
       {3, 0, false, Record({R"({"event":"start","t":0})"})},
       "the record does not end with exit"},
      {"too long",
       {1, 0, false, Record({R"({"event":"exit","t":5000,"code":1})"})},
       "took 5000 ms of clock time, over 1000 ms"},
      {"no reset after an error",
       {3, 0, false, Record({R"({"event":"error","t":10,"text":"x"})", Exit3})},
       "ended or failed without ResetCheck after it"},
      {"reset, then a worker's command",
       {3, 0, false,
        Record({R"({"event":"error","t":10,"text":"x"})", R"({"event":"reset","t":10})",
                R"({"event":"command","t":11,"name":"TCtrl.Heat","args":[30]})", Exit3})},
       "the first command after the reset, TCtrl.Heat, is not ResetCheck's TCtrl.Off"},
      {"a check that could not be created",
       {3, 0, false, Record({R"({"event":"error","t":0,"text":"x","stage":"create"})", Exit3})},
       ""},
      {"ended and reset",
       {2, 0, false,
        Record({Ended, R"({"event":"reset","t":60})",
                R"({"event":"command","t":61,"name":"TCtrl.Off","args":[30]})",
                R"({"event":"exit","t":90,"code":2})"})},
       ""},
  };
  for (const auto& C : Cases) {
    const auto Found = Violations(C.Run, 1000, ResetOfHealthyRun);
    EXPECT_EQ(Found.empty() ? "" : Found.front(), C.Expected) << C.Name;
  }
}

TEST(FaultMatrix, FaultsEveryCommandAtItsFirstAndItsLastCall) {
  const auto Healthy = Record({R"({"event":"command","t":0,"name":"A.Read","args":[30]})",
                               R"({"event":"command","t":1,"name":"B.Move","args":[1,60]})",
                               R"({"event":"command","t":2,"name":"A.Read","args":[30]})",
                               R"({"event":"wait","t":2,"id":1,"timeout":10})"});
  const auto Cases = CasesOf(CommandsOf(Healthy));
  ASSERT_EQ(Cases.size(), 9u);  // A: 3 kinds at calls 1 and 2; B: 3 kinds at call 1
  EXPECT_EQ(Cases[1].Command, "A.Read");
  EXPECT_EQ(Cases[1].Call, 2);
  const json Scenario = ScenarioWith({{"seed", 3}}, Cases[1]);
  EXPECT_EQ(Scenario["seed"], 3);
  EXPECT_EQ(Scenario["faults"][0]["from_call"], 2);
  EXPECT_EQ(Scenario["faults"][0]["calls"], 1);
  // The budget: the healthy run's length and each time-out the faulted run met.
  EXPECT_EQ(BudgetOf(Record({R"({"event":"exit","t":500,"code":0})"}), Healthy),
            500 + 30000 + 60000 + 30000 + 10000);
}

}  // namespace
}  // namespace solvane::faultmatrix
