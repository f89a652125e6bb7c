#include "checks/run/PerformRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/instrument/Replies.h"
#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::uint8_t Loaded = 3;
constexpr std::uint8_t Closed = 2;
constexpr std::uint8_t LampOn = 4;
constexpr std::uint8_t LampOff = 2;

TLinkReply States(std::uint8_t Loading, std::uint8_t Lamp, std::uint8_t BlockType = 3) {
  return ToLinkReply(
      TInstrumentStatesReply{}.WithLoadingState(Loading).WithLampState(Lamp).WithBlockType(
          BlockType));
}

TAcquisitionRecord Record(std::int32_t Cycle) {
  TAcquisitionRecord R;
  R.CycleNumber = Cycle;
  R.TimeStamp = "2026-12-13 04:00:0" + std::to_string(Cycle);
  R.ExcitationPosition = 1;
  R.EmissionPosition = 2;
  R.IntegrationTime = 500;
  R.RunTimeMs = 61999 * Cycle;
  R.BlockTemp = 5003;
  R.CoverTemp = 10498;
  R.WellCount = 96;
  return R;
}

// A run on a scripted instrument: block type, plate seen as loaded, lamp on, the
// run answered at once, and a buffer that offers acquisitions 11, 12, ...
struct TRunFixture {
  explicit TRunFixture(std::uint8_t BlockType = 3, std::uint8_t Loading = Loaded,
                       std::uint8_t Lamp = LampOn) {
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(Loading, Lamp, BlockType));
    H.Link.Respond("TModuleDataServer.InquireAcquisitionBuffer", [](const TLinkArgs&, int Call) {
      // The first inquiry empties the buffer before the run.
      if (Call == 1) {
        return ToLinkReply(TAcquisitionBufferReply{0, 0, {}});
      }
      return ToLinkReply(TAcquisitionBufferReply{1, 9 + Call, {9 + Call}});
    });
    H.Link.Respond("TOrbInstrumentAccess.SendCommand", [](const TLinkArgs& Args, int Call) {
      const auto Number = std::stoll(std::get<std::string>(Args[1]));
      return ToLinkReply(TSendCommandReply{AcquisitionReplyText(Number, Record(Call))});
    });
    Check = H.Make<TPerformRun>(3101);
    Engineer = std::make_unique<TScriptedEngineer>(*Check, std::vector<std::string>{"next"});
  }
  TCheckHarness H;
  std::unique_ptr<TPerformRun, TCheckDeleterOf<TPerformRun>> Check;
  std::unique_ptr<TScriptedEngineer> Engineer;
};

TEST(PerformRunParameters, HoldTheBuiltInDefaults) {
  TPerformRunParameters P;
  EXPECT_TRUE(P.AreParametersLoaded());
  EXPECT_TRUE(P.Init());
  const std::int32_t Values[] = {P.NumberOfChannels(),
                                 P.NumberOfPrograms(),
                                 P.NumberOfSegments(),
                                 P.NumberOfCycles(),
                                 P.IntegrationTime(),
                                 P.MaxIntegrationTime(),
                                 P.IncreasingRampGradient96(),
                                 P.DecreasingRampGradient96(),
                                 P.IncreasingRampGradient96S(),
                                 P.DecreasingRampGradient96S(),
                                 P.IncreasingRampGradient384(),
                                 P.DecreasingRampGradient384(),
                                 P.IncreasingRampGradient384S(),
                                 P.DecreasingRampGradient384S(),
                                 P.MicroLiterVolume(),
                                 P.UpperTargetTemperature(),
                                 P.LowerTargetTemperature(),
                                 P.HoldTime(),
                                 P.ExcitationFilterPos1(),
                                 P.EmissionFilterPos1(),
                                 P.NumberOfAcquisitions()};
  EXPECT_THAT(Values, ElementsAre(1, 1, 2, 5, 500, 1000, 4400, 2200, 4400, 2200, 4800, 2500, 4800,
                                  2500, 20, 9500, 5000, 10, 1, 2, 5));
}

TEST(PerformRun, RunsItsCommandsInOrder) {
  TRunFixture F;
  F.H.Link.WaitTimesOut("TModuleRunSequencer.ExecuteRunAsync", 2);
  F.Check->Execute();

  std::vector<std::string> Expected = {
      "TModuleResourceServer.InitModules(true, true, true, true, true, false, 30)",
      "TModuleLoading.Unload(30)",
      "TModuleLoading.Load(30)",
      "TModuleResourceServer.GetAllInstrumentStates(30)",
      "TModuleDataServer.InquireAcquisitionBuffer(30)",
      "TModuleRunSequencer.LoadExperimentBegin(0, 20, 1, 30)",
      "TModuleRunSequencer.LoadProgramBegin(1, 5, 0, 2, 2, 1, 30)",
      "TModuleRunSequencer.LoadChannel(500, 1000, 2, 0, 1, 2, 30)",
      "TModuleRunSequencer.LoadSegment(1, 9500, 10, 4400, 0, 0, 0, 0, 0, 30)",
      "TModuleRunSequencer.LoadSegment(2, 5000, 10, 2200, 0, 0, 0, 0, 1, 30)",
      "TModuleRunSequencer.LoadProgramEnd(30)",
      "TModuleRunSequencer.LoadExperimentEnd(30)",
      "TModuleResourceServer.GetAllInstrumentStates(30)",
      "TModuleRunSequencer.ExecuteRunAsync()",
      "wait(1, 1)",
      "wait(1, 1)",
      "wait(1, 1)"};
  for (int I = 0; I < 5; ++I) {
    const std::string Number = std::to_string(11 + I);
    Expected.push_back("TModuleDataServer.InquireAcquisitionBuffer(30)");
    Expected.push_back("TOrbInstrumentAccess.SendCommand(1101, \"" + Number + "\n\", 1, 30)");
    Expected.push_back("TModuleDataServer.DeleteAcquisition(" + Number + ", 30)");
  }
  Expected.push_back("TModuleLoading.Unload(30)");
  EXPECT_THAT(CallsFrom(F.H.Link, 1), ElementsAreArray(Expected));
  EXPECT_THAT(F.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue1=int:318", "notify EnableProgress=bool:true",
                          "notify ProgressStep=int:0", "notify ProgressStep=int:0",
                          "notify ProgressStep=int:0", "notify EnableProgress=bool:false"));
  EXPECT_THAT(
      F.H.Log.Lines("user"),
      ElementsAre("user Executing run... (Estimated time: 5 minutes)", "user Please remove plate"));
  EXPECT_THAT(F.H.Log.Lines("done"), ElementsAre("done passed"));
  EXPECT_THAT(F.H.Log.Lines("trace 100"), ElementsAre("trace 100 Check 1.1: MWP ejected"));
  EXPECT_FALSE(F.Check->RunActive());
}

TEST(PerformRun, ReadsEachAcquisitionIntoItsRecord) {
  TRunFixture F;
  F.Check->Execute();
  for (int I = 1; I <= 5; ++I) {
    const auto* A = F.Check->Acquisition(I);
    ASSERT_NE(A, nullptr) << I;
    EXPECT_TRUE(A->Valid);
    EXPECT_EQ(A->CycleNumber, I);
    EXPECT_EQ(A->TimeStamp, "2026-12-13 04:00:0" + std::to_string(I));
    EXPECT_EQ(A->RunTime, 61999 * I / 1000) << "milliseconds become whole seconds";
    EXPECT_EQ(A->BlockTemp, 5003);
    EXPECT_EQ(A->WellCount, 96);
    EXPECT_EQ(A->Readings.size(), 96u);
  }
  EXPECT_EQ(F.Check->Acquisition(6), nullptr);
}

TEST(PerformRun, ShowsTheRunFigureOfItsBlockType) {
  const std::pair<std::uint8_t, int> Cases[] = {{1, 288}, {2, 288}, {3, 318}, {4, 288}, {5, 318}};
  for (const auto& [BlockType, Figure] : Cases) {
    TRunFixture F(BlockType);
    F.Check->Execute();
    EXPECT_THAT(F.H.Log.Lines("notify OutputValue1"),
                ElementsAre("notify OutputValue1=int:" + std::to_string(Figure)))
        << BlockType;
    const auto Calls = F.H.Link.CallTexts();
    const bool Is384 = BlockType != 3 && BlockType != 5;
    EXPECT_EQ(F.H.Link.Calls()[6].Args[0], TLinkValue(std::int64_t{Is384 ? 1 : 0})) << BlockType;
  }
}

TEST(PerformRun, RefusesABlockTypeWithoutARun) {
  TRunFixture F(0);
  F.Check->Execute();
  EXPECT_EQ(F.H.Link.CountOf("TModuleRunSequencer.LoadExperimentBegin"), 0);
  EXPECT_EQ(F.H.Link.CountOf("TModuleRunSequencer.ExecuteRunAsync"), 0);
  EXPECT_THAT(F.H.Log.Lines("done"), ElementsAre("done failed"));
  EXPECT_THAT(F.H.Log.Lines("user"), ElementsAre("user Please remove plate"));
}

// The block type is asked while the check is built, before anyone observes it:
// the failure still reaches the observer attached afterwards.
TEST(PerformRun, ABlockTypeThatCannotBeAskedIsTracedWhenBuilt) {
  TCheckHarness H;
  H.Link.Raise("TModuleResourceServer.GetAllInstrumentStates", "no answer", 1, 1);
  auto Check = H.Make<TPerformRun>(3101);
  EXPECT_THAT(H.Log.Lines("trace 100"), ElementsAre(HasSubstr("trace 100 Block type unknown: ")));
}

TEST(PerformRun, EstimatesTheRunWithTheLampWarmUp) {
  TRunFixture Off(3, Loaded, LampOff);
  Off.Check->Execute();
  EXPECT_EQ(Off.Check->EstimatedSeconds(true), 440);
  EXPECT_EQ(Off.Check->EstimatedSeconds(false), 320);
  EXPECT_THAT(Off.H.Log.Lines("user Executing"),
              ElementsAre("user Executing run... (Estimated time: 7 minutes)"));
}

TEST(PerformRun, ProgressClimbsOncePerSecondAndStopsAtOneHundred) {
  TRunFixture F;
  // The run lasts 400 s against an estimate of 320 s.
  F.H.Link.WaitTimesOut("TModuleRunSequencer.ExecuteRunAsync", 400);
  F.Check->Execute();
  std::vector<std::int64_t> Steps;
  for (const auto& [Name, Value] : F.H.Log.Values()) {
    if (Name == "ProgressStep") {
      Steps.push_back(std::get<std::int64_t>(Value));
    }
  }
  ASSERT_EQ(Steps.size(), 401u) << "one step per wait, the run's own answer ends it";
  EXPECT_EQ(Steps[1], 0);  // 1 * 100 / 320
  EXPECT_EQ(Steps[4], 1);  // 4 * 100 / 320
  EXPECT_EQ(Steps[160], 50);
  EXPECT_EQ(Steps[320], 100);
  EXPECT_EQ(Steps.back(), 100);
  EXPECT_TRUE(std::is_sorted(Steps.begin(), Steps.end()));
}

TEST(PerformRun, ALostRunAnswerAbortsTheRunBeforeAnythingElseAndFails) {
  TRunFixture F;
  F.H.Link.WaitRaises("TModuleRunSequencer.ExecuteRunAsync", "link lost");
  F.Check->Execute();
  const auto Calls = F.H.Link.CallTexts();
  const auto Lost = std::find_if(Calls.begin(), Calls.end(),
                                 [](const auto& C) { return C.rfind("wait", 0) == 0; });
  ASSERT_NE(Lost, Calls.end());
  // The abort looks at the lamp first, as every abort does, and nothing else.
  auto Next = Lost + 1;
  while (Next != Calls.end() &&
         Next->rfind("TModuleResourceServer.GetAllInstrumentStates", 0) == 0) {
    ++Next;
  }
  ASSERT_NE(Next, Calls.end());
  EXPECT_THAT(*Next, ::testing::StartsWith("TModuleRunSequencer.AbortRun"))
      << "nothing else touches the instrument before the run is aborted";
  EXPECT_EQ(F.H.Link.CountOf("TOrbInstrumentAccess.SendCommand"), 0) << "nothing to read back";
  EXPECT_THAT(F.H.Log.Lines("done"), ElementsAre("done failed"));
  EXPECT_FALSE(F.Check->RunActive());
}

TEST(PerformRun, APlateNotSeenAsLoadedFailsAtOnceAndKeepsTheDrawerClosed) {
  TRunFixture F(3, Closed);
  F.Check->Execute();
  EXPECT_THAT(F.H.Log.Lines(),
              ElementsAre("instruction 1", "prompt next", "done failed", "instruction 2"));
  EXPECT_EQ(F.H.Link.CountOf("TModuleLoading.Unload"), 1);
  EXPECT_TRUE(F.Check->RunActive());
  F.Check->ResetCheck();
  EXPECT_EQ(F.H.Link.CountOf("TModuleRunSequencer.AbortRun"), 1);
}

TEST(PerformRun, AFailedLoadCommandStopsLoadingAndStillEjectsThePlate) {
  TRunFixture F;
  TLinkReply Refused;
  Refused.Common = {true, 4, "no program open"};
  F.H.Link.Reply("TModuleRunSequencer.LoadChannel", Refused);
  F.Check->Execute();
  EXPECT_EQ(F.H.Link.CountOf("TModuleRunSequencer.LoadSegment"), 0);
  EXPECT_EQ(F.H.Link.CountOf("TModuleRunSequencer.ExecuteRunAsync"), 0);
  EXPECT_THAT(F.H.Log.Lines("trace 100"),
              ElementsAre("trace 100 Command \"RunSequencer.LoadChannel\" failed: no program open "
                          "(error 4)",
                          "trace 100 Check 1.1: MWP ejected"));
  EXPECT_THAT(F.H.Log.Lines("done"), ElementsAre("done failed"));
  EXPECT_THAT(F.H.Log.Lines("user"), ElementsAre("user Please remove plate"));
  EXPECT_EQ(F.H.Link.CountOf("TModuleLoading.Unload"), 2);
}

// Reply texts of command 1101 with a given number of lines.
std::string ReplyOfLines(int Lines) {
  const std::string Full = AcquisitionReplyText(11, Record(1));
  const auto All = SplitLines(Full);
  std::string Out;
  for (int I = 0; I < Lines; ++I) {
    Out += All[static_cast<std::size_t>(I)] + "\r\n";
  }
  return Out;
}

TEST(PerformRun, OnlyTheLastAcquisitionDecides) {
  // Storage index I reads the (I+1)-th SendCommand; short replies fail that read.
  const std::pair<int, bool> Cases[] = {{1, true}, {5, false}};
  for (const auto& [ShortRead, Passed] : Cases) {
    TRunFixture F;
    F.H.Link.Respond("TOrbInstrumentAccess.SendCommand", [ShortRead](const TLinkArgs&, int Call) {
      return ToLinkReply(TSendCommandReply{ReplyOfLines(Call == ShortRead ? 13 : 14)});
    });
    F.Check->Execute();
    EXPECT_THAT(F.H.Log.Lines("done"), ElementsAre(Passed ? "done passed" : "done failed"));
    EXPECT_EQ(F.Check->Acquisition(ShortRead), nullptr);
    EXPECT_EQ(F.H.Link.CountOf("TModuleDataServer.DeleteAcquisition"), 4)
        << "a rejected reply leaves its acquisition in the buffer";
  }
}

TEST(PerformRun, AcquisitionReadsRefuseBadIndicesAnEmptyBufferAndShortReplies) {
  TRunFixture F;
  EXPECT_FALSE(F.Check->GetAcquisition(0));
  EXPECT_FALSE(F.Check->GetAcquisition(101));
  EXPECT_EQ(F.H.Link.CountOf("TModuleDataServer.InquireAcquisitionBuffer"), 0);
  F.H.Link.Reply("TModuleDataServer.InquireAcquisitionBuffer",
                 ToLinkReply(TAcquisitionBufferReply{0, 0, {}}));
  EXPECT_FALSE(F.Check->GetAcquisition(3));
  EXPECT_THAT(F.H.Log.Lines("trace 100"),
              ElementsAre("trace 100 GetAcquisition(StorrageIndex=0): Not enough memory for the "
                          "data available.",
                          "trace 100 GetAcquisition(StorrageIndex=101): Not enough memory for the "
                          "data available.",
                          "trace 100 Could not read acquisition 3"));
  F.H.Link.Reply("TModuleDataServer.InquireAcquisitionBuffer",
                 ToLinkReply(TAcquisitionBufferReply{1, 11, {11}}));
  for (const auto& [Lines, Accepted] : {std::pair{13, false}, std::pair{14, true}}) {
    F.H.Link.Reply("TOrbInstrumentAccess.SendCommand",
                   ToLinkReply(TSendCommandReply{ReplyOfLines(Lines)}));
    EXPECT_EQ(F.Check->GetAcquisition(100), Accepted) << Lines;
    EXPECT_EQ(F.Check->Acquisition(100) != nullptr, Accepted) << Lines;
  }
}

TEST(PerformRun, ANonNumericReplyLineLeavesTheCheck) {
  TRunFixture F;
  std::string Reply = ReplyOfLines(14);
  Reply.replace(Reply.find("500"), 3, "5x0");
  F.H.Link.Reply("TOrbInstrumentAccess.SendCommand", ToLinkReply(TSendCommandReply{Reply}));
  F.Check->Execute();
  EXPECT_FALSE(F.Check->HasVerdict());
  EXPECT_EQ(F.H.Log.Lines("failed").size(), 1u);
  EXPECT_EQ(F.Check->Acquisition(1), nullptr) << "no half-filled record";
}

TEST(PerformRun, SplitsLinesAtCrLfOrCrLf) {
  EXPECT_THAT(SplitLines("a\r\nb\rc\nd"), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(SplitLines("a\r\n\r\nb\r\n"), ElementsAre("a", "", "b"));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(PerformRun, AnAbortWaitsForTheLampToWarmUp) {
  TRunFixture F;
  // The first answer went to the constructor's block type.
  F.H.Link.ReplySequence(
      "TModuleResourceServer.GetAllInstrumentStates",
      {States(Loaded, 3), States(Loaded, 3), States(Loaded, 3), States(Loaded, LampOn)});
  const auto Start = F.H.Clock.Now();
  F.Check->AbortRun();
  EXPECT_EQ(F.H.Clock.Now() - Start, 10000);
  EXPECT_THAT(CallsFrom(F.H.Link, 1),
              ElementsAre("TModuleResourceServer.GetAllInstrumentStates(30)",
                          "TModuleResourceServer.GetAllInstrumentStates(30)",
                          "TModuleResourceServer.GetAllInstrumentStates(30)",
                          "TModuleRunSequencer.AbortRun(30)"));
  EXPECT_THAT(F.H.Log.Lines("instruction"), ElementsAre("instruction 3"));
}

TEST(PerformRun, DestroyingTheCheckClosesAnOpenDrawer) {
  for (const auto& [Position, Loads] : {std::pair{5, 1}, std::pair{2, 0}}) {
    TRunFixture F;
    F.H.Link.Reply("TModuleLoading.GetPosition", ToLinkReply(TLoadingPositionReply{Position}));
    F.Engineer.reset();
    F.Check.reset();
    EXPECT_EQ(F.H.Link.CountOf("TModuleLoading.Load"), Loads) << Position;
  }
}

}  // namespace
}  // namespace solvane::test
