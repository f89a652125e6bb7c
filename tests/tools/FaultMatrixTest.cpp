// The fault matrix's rules, judged on small records.

#include <gtest/gtest.h>

#include <set>

#include "tests/tools/RecordLines.h"
#include "tools/faultmatrix/FaultMatrix.h"

namespace solvane::faultmatrix {
namespace {

using nlohmann::json;

const std::vector<std::string> ResetOfHealthyRun = {"TCtrl.Off"};

struct TCase {
  const char* Name;
  TRunEnd Run;
  std::string Expected;  // the first violation, empty for none
  std::optional<TFaultCase> Fault = std::nullopt;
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
       "after the reset, command 1 is TCtrl.Heat, ResetCheck's clean run sends TCtrl.Off"},
      {"reset, then more than ResetCheck's clean run",
       {3, 0, false,
        Record({R"({"event":"error","t":10,"text":"x"})", R"({"event":"reset","t":10})",
                R"({"event":"command","t":11,"name":"TCtrl.Off","args":[30]})",
                R"({"event":"command","t":12,"name":"TCtrl.Heat","args":[30]})", Exit3})},
       "after the reset, command 2 is TCtrl.Heat, ResetCheck's clean run sends no more"},
      {"reset sending nothing",
       {3, 0, false,
        Record({R"({"event":"error","t":10,"text":"x"})", R"({"event":"reset","t":10})", Exit3})},
       "after the reset, command 1 is missing, ResetCheck's clean run sends TCtrl.Off"},
      {"ResetCheck failing on its own command",
       {3, 0, false,
        Record({R"({"event":"error","t":10,"text":"x"})", R"({"event":"reset","t":10})",
                R"({"event":"command","t":11,"name":"TCtrl.Off","args":[30]})",
                R"({"event":"error","t":11,"text":"ResetCheck: x"})", Exit3})},
       ""},
      {"a check that could not be created",
       {3, 0, false, Record({R"({"event":"error","t":0,"text":"x","stage":"create"})", Exit3})},
       ""},
      {"a signal while the check was made",
       {2, 0, false,
        Record({R"({"event":"interrupt","t":0,"signal":15})",
                R"({"event":"error","t":1,"text":"x","stage":"create"})",
                R"({"event":"exit","t":1,"code":2})"})},
       ""},
      {"ended and reset",
       {2, 0, false,
        Record({Ended, R"({"event":"reset","t":60})",
                R"({"event":"command","t":61,"name":"TCtrl.Off","args":[30]})",
                R"({"event":"exit","t":90,"code":2})"})},
       ""},
  };
  for (const auto& C : Cases) {
    const auto Found = Violations(C.Run, 1000, ResetOfHealthyRun, C.Fault);
    EXPECT_EQ(Found.empty() ? "" : Found.front(), C.Expected) << C.Name;
  }
}

// A fault the check's command met must show in its outcome: a run that still
// passed cleanly reports a failure as success; passed with the instrument's
// errors (exit 4) is a run that says so.
TEST(FaultMatrix, AFaultThatHitACommandSentNeverEndsInACleanPass) {
  const auto Read = [](int Call) {
    return R"({"event":"command","t":)" + std::to_string(Call) +
           R"(,"name":"TCtrl.Read","args":[30]})";
  };
  const auto Exit = [](int Code, const std::string& Errors) {
    return R"({"event":"exit","t":90,"code":)" + std::to_string(Code) +
           R"(,"outcome":"PASSED","exit":)" + std::to_string(Code) + R"(,"instrument_errors":)" +
           Errors + "}";
  };
  const std::string OneError =
      R"x([{"command":"TCtrl.Read","what":"answered with its error flag (code 1)","count":1}])x";
  const std::string CleanPass =
      "passed cleanly (exit 0) although the fault hit a command it sent: a failure reported as "
      "success";
  std::vector<TCase> Cases;
  for (const char* Kind : {"raise", "error-flag", "no-answer"}) {
    Cases.push_back({"passed cleanly after the fault hit the first call",
                     {0, 0, false, Record({Read(1), Exit(0, "[]")})},
                     CleanPass,
                     TFaultCase{"TCtrl.Read", Kind, 1}});
    Cases.push_back({"passed with the instrument's error",
                     {4, 0, false, Record({Read(1), Read(2), Exit(4, OneError)})},
                     "",
                     TFaultCase{"TCtrl.Read", Kind, 2}});
  }
  for (const char* Kind : {"slow", "wrong-value"}) {
    Cases.push_back({"a late answer or a wrong value the check may pass",
                     {0, 0, false, Record({Read(1), Exit(0, "[]")})},
                     "",
                     TFaultCase{"TCtrl.Read", Kind, 1}});
  }
  Cases.push_back({"passed cleanly after the fault hit the later call",
                   {0, 0, false, Record({Read(1), Read(2), Exit(0, "[]")})},
                   CleanPass,
                   TFaultCase{"TCtrl.Read", "error-flag", 2}});
  Cases.push_back({"passed without sending the faulted call",
                   {0, 0, false, Record({Read(1), Exit(0, "[]")})},
                   "",
                   TFaultCase{"TCtrl.Read", "raise", 2}});
  const std::string Start = R"({"event":"command","t":5,"name":"TLamp.OnAsync","args":[],"id":7})";
  const std::string Wait = R"({"event":"wait","t":6,"id":7,"timeout":30})";
  Cases.push_back({"no answer to a start the check never waits for",
                   {0, 0, false, Record({Start, Exit(0, "[]")})},
                   "",
                   TFaultCase{"TLamp.OnAsync", "no-answer", 1}});
  Cases.push_back({"no answer to a start the check waits for",
                   {0, 0, false, Record({Start, Wait, Exit(0, "[]")})},
                   CleanPass,
                   TFaultCase{"TLamp.OnAsync", "no-answer", 1}});
  Cases.push_back(
      {"the healthy run passes cleanly", {0, 0, false, Record({Read(1), Exit(0, "[]")})}, ""});
  Cases.push_back({"exit 4 naming no instrument error",
                   {4, 0, false, Record({Read(1), Exit(4, "[]")})},
                   "passed with instrument errors (exit 4), but the record's exit line names none",
                   TFaultCase{"TCtrl.Read", "raise", 1}});
  Cases.push_back({"an exit status the program never gives",
                   {5, 0, false, Record({Exit(5, "[]")})},
                   "exit status 5 is none of 0 to 4"});
  for (const auto& C : Cases) {
    const auto Found = Violations(C.Run, 1000, {}, C.Fault);
    EXPECT_EQ(Found.empty() ? "" : Found.front(), C.Expected)
        << C.Name << (C.Fault ? " (" + CaseText(*C.Fault) + ")" : "");
  }
}

TEST(FaultMatrix, TheSummaryCountsAndListsEachCheckCleanPasses) {
  const auto Read = R"({"event":"command","t":1,"name":"A.Read","args":[30]})";
  const auto Exit = [](int Code) {
    return R"({"event":"exit","t":9,"code":)" + std::to_string(Code) + "}";
  };
  const std::vector<TFaultCase> Cases = {{"A.Read", "raise", 1},
                                         {"A.Read", "error-flag", 1},
                                         {"A.Read", "no-answer", 1},
                                         {"A.Read", "raise", 2},
                                         {"B.Move", "raise", 1}};
  const std::vector<TRunEnd> Runs = {{0, 0, false, Record({Read, Exit(0)})},
                                     {4, 0, false, Record({Read, Exit(4)})},
                                     {1, 0, false, Record({Read, Exit(1)})},
                                     {0, 0, false, Record({Read, Exit(0)})},
                                     {std::nullopt, 11, false, {}}};
  const TPassTally Tally = TallyPasses("A.TA", Cases, Runs);
  EXPECT_EQ(Tally.Faulted, 5);
  EXPECT_EQ(Tally.PassedWithErrors, 1);
  ASSERT_EQ(Tally.PassedCleanly.size(), 1u);
  EXPECT_EQ(CaseText(Tally.PassedCleanly[0]), "A.Read raise at call 1");
  ASSERT_EQ(Tally.NotReached.size(), 1u);  // the run sent A.Read only once
  EXPECT_EQ(Tally.NotReached[0].Call, 2);

  EXPECT_EQ(PassSummary({Tally, TallyPasses("B.TB", {}, {})}),
            "Faulted runs that passed: cleanly although a command failed (exit 0: a failure "
            "reported as success; a slow answer or a wrong value may pass) or with instrument "
            "errors (exit 4)\n"
            "  check  faulted   exit 0   exit 4  not reached\n"
            "  A.TA         5        1        1            1\n"
            "  B.TB         0        0        0            0\n"
            "Passed cleanly although the fault hit a command the check sent:\n"
            "  A.TA: A.Read raise at call 1\n"
            "Passed cleanly without sending the faulted call (not counted as a violation):\n"
            "  A.TA: A.Read raise at call 2\n");
}

// A fault that hits a command of ResetCheck ends the comparison with ResetCheck's
// clean run there: what it sends after is its own way of giving up.
TEST(FaultMatrix, ComparesResetCheckWithItsCleanRunUpToTheFaultedCommand) {
  const std::vector<std::string> Clean = {"TCtrl.Off", "TFan.Set", "TDrawer.Close"};
  const auto Command = [](const char* Name) {
    return std::string(R"({"event":"command","t":11,"name":")") + Name + R"(","args":[30]})";
  };
  const auto Run = [&](std::vector<std::string> AfterReset) {
    std::vector<std::string> Lines = {Command("TFan.Set"), R"({"event":"end","t":10})",
                                      R"({"event":"reset","t":10})"};
    Lines.insert(Lines.end(), AfterReset.begin(), AfterReset.end());
    Lines.push_back(R"({"event":"exit","t":90,"code":2})");
    return TRunEnd{2, 0, false, Record(Lines)};
  };
  const auto GaveUp = Run({Command("TCtrl.Off"), Command("TFan.Set")});
  const std::vector<std::pair<TFaultCase, std::string>> Cases = {
      {{"TFan.Set", "raise", 2}, ""},
      {{"TFan.Set", "raise", 1, EveryCall}, ""},
      {{"TFan.Set", "raise", 1},
       "after the reset, command 3 is missing, ResetCheck's clean run sends TDrawer.Close"},
      {{"TDrawer.Close", "raise", 1, OneCall, {{"TFan.Set", "no-answer", 2}}}, ""},
  };
  for (const auto& [Fault, Expected] : Cases) {
    const auto Found = Violations(GaveUp, 1000, Clean, Fault);
    EXPECT_EQ(Found.empty() ? "" : Found.front(), Expected) << CaseText(Fault);
  }
}

// The commands a failure sends that the healthy run never did, and ResetCheck's
// after it, are faulted in turn, each with the fault that led there.
TEST(FaultMatrix, FaultsTheCommandsOfAFailurePathWithTheFaultThatOpenedIt) {
  const auto Read = R"({"event":"command","t":0,"name":"A.Read","args":[30]})";
  const auto Healthy = Record({Read, R"({"event":"exit","t":5,"code":0})"});
  const TFaultCase Opened{"A.Read", "raise", 1};
  const auto Faulted =
      Record({Read, R"({"event":"error","t":1,"text":"x"})", R"({"event":"reset","t":1})",
              R"({"event":"command","t":1,"name":"A.Read","args":[30]})",
              R"({"event":"command","t":2,"name":"B.Off","args":[30]})",
              R"({"event":"command","t":3,"name":"B.Off","args":[30]})",
              R"({"event":"exit","t":5,"code":3})"});
  std::set<std::string> Covered;
  const auto Cases = FailurePathCases(Healthy, Opened, Faulted, Covered);
  ASSERT_EQ(Cases.size(), 3u);  // B.Off at its first call, each kind; not the opening A.Read
  EXPECT_EQ(CaseText(Cases[1]), "B.Off error-flag at call 1 after A.Read raise at call 1");
  const json Scenario = ScenarioWith(json::object(), Cases[1]);
  ASSERT_EQ(Scenario["faults"].size(), 2u);
  EXPECT_EQ(Scenario["faults"][0]["command"], "A.Read");
  EXPECT_EQ(Scenario["faults"][1]["command"], "B.Off");
  // Another run that reaches B.Off on its failure path adds nothing.
  EXPECT_TRUE(FailurePathCases(Healthy, {"A.Read", "no-answer", 1}, Faulted, Covered).empty());
}

// SIGTERM while a command that never answers holds the check: the run ends
// interrupted, and ResetCheck follows.
TEST(FaultMatrix, ASignalWithAFaultEndsTheRunInterruptedAndReset) {
  const auto Read = R"({"event":"command","t":0,"name":"A.Read","args":[30]})";
  const auto Signalled = SignalCase(Record({R"({"event":"command","t":0,"name":"A.Go","args":[1]})",
                                            Read, R"({"event":"exit","t":5,"code":0})"}));
  ASSERT_TRUE(Signalled.has_value());  // A.Go waits only 1 s
  EXPECT_EQ(CaseText(*Signalled), "SIGTERM while A.Read no-answer at call 1");
  const auto Interrupt = R"({"event":"interrupt","t":1,"signal":"SIGTERM"})";
  const auto Exit = R"({"event":"exit","t":2,"code":2})";
  const std::vector<std::pair<TRunEnd, std::string>> Runs = {
      {{2, 0, false, Record({Read, Interrupt, R"({"event":"reset","t":1})", Exit})}, ""},
      {{2, 0, false, Record({Read, Interrupt, Exit})},
       "ended or failed without ResetCheck after it"},
      {{1, 0, false, Record({Read, R"({"event":"exit","t":2,"code":1})"})},
       "SIGTERM did not end the run as interrupted (exit 2 after an interrupt line)"},
  };
  for (const auto& [Run, Expected] : Runs) {
    const auto Found = Violations(Run, 1000, {}, *Signalled);
    EXPECT_EQ(Found.empty() ? "" : Found.back(), Expected);
  }
}

TEST(FaultMatrix, FaultsEveryCommandAtItsFirstAndItsLastCall) {
  const auto Healthy = Record({R"({"event":"command","t":0,"name":"A.Read","args":[30]})",
                               R"({"event":"command","t":1,"name":"B.Move","args":[1,60]})",
                               R"({"event":"command","t":2,"name":"A.Read","args":[30]})",
                               R"({"event":"wait","t":2,"id":1,"timeout":10})"});
  const auto Cases = CasesOf(CommandsOf(Healthy));
  // A: 5 kinds at calls 1 and 2 and at every call; B: 5 kinds at call 1 and at every call
  ASSERT_EQ(Cases.size(), 25u);
  EXPECT_EQ(CaseText(Cases[1]), "A.Read raise at call 2");
  EXPECT_EQ(CaseText(Cases[2]), "A.Read raise at every call");
  EXPECT_EQ(ScenarioWith({}, Cases[2])["faults"][0]["calls"], EveryCall);
  const json Scenario = ScenarioWith({{"seed", 3}}, Cases[1]);
  EXPECT_EQ(Scenario["seed"], 3);
  EXPECT_EQ(Scenario["faults"][0]["from_call"], 2);
  EXPECT_EQ(Scenario["faults"][0]["calls"], 1);
  // A slow answer comes 20 s late, a wrong value is -1 in every number.
  const auto Fault = [&](const char* Kind) {
    return ScenarioWith({}, TFaultCase{"A.Read", Kind, 1})["faults"][0];
  };
  EXPECT_EQ(Fault("slow")["delay_ms"], 20000);
  EXPECT_EQ(Fault("wrong-value")["value"], -1);
  EXPECT_FALSE(Fault("raise").contains("value"));
  // The budget: the healthy run's length and each time-out the faulted run met.
  EXPECT_EQ(BudgetOf(Record({R"({"event":"exit","t":500,"code":0})"}), Healthy),
            500 + 30000 + 60000 + 30000 + 10000);
}

}  // namespace
}  // namespace solvane::faultmatrix
