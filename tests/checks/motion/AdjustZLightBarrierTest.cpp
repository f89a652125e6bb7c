#include "checks/motion/AdjustZLightBarrier.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A press on the scripted link: it moves where it is sent, its bumper is at
// Bumper, and its barrier reads on below the switching point. Each run to the
// bumper takes the next switching point of Switches (the last one stays).
struct TFakeZ {
  std::int64_t Position = 30000;
  std::int64_t Bumper = 34000;
  std::vector<std::int64_t> Switches;
  std::size_t BumperRuns = 0;
  std::int64_t Switch() const { return Switches.at(std::min(BumperRuns, Switches.size()) - 1); }

  void Attach(TScriptedLink& Link) {
    Link.Respond("TCtrlDcMotors.InitMotorBumper", [this](const TLinkArgs&, int) {
      ++BumperRuns;
      Position = Bumper;
      return TLinkReply{};
    });
    Link.Respond("TCtrlDcMotors.MovePosRelNoVA", [this](const TLinkArgs& A, int) {
      Position += std::get<std::int64_t>(A.at(1));
      return TLinkReply{};
    });
    Link.Respond("TCtrlDcMotors.MovePosAbsNoVA", [this](const TLinkArgs& A, int) {
      if (std::get<std::int64_t>(A.at(0)) == 1) {
        Position = std::get<std::int64_t>(A.at(1));
      }
      return TLinkReply{};
    });
    Link.Respond("TCtrlDcMotors.GetPosition", [this](const TLinkArgs&, int) {
      return ToLinkReply(TAxisPositionReply{static_cast<std::int32_t>(Position)});
    });
    Link.Respond("TCtrlDcMotors.GetLBPort", [this](const TLinkArgs&, int) {
      return ToLinkReply(TLBPortReply{BumperRuns > 0 && Position < Switch() ? 2 : 0});
    });
  }
};

struct TZCheck {
  explicit TZCheck(std::vector<std::int64_t> Switches) {
    Z.Switches = std::move(Switches);
    Z.Attach(H.Link);
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingStateReply(3));
    H.Texts.Set(1202, 2, "Measuring");
    Check = H.Make<TAdjustZLightBarrier>(1202);
  }
  TCheckHarness H;
  TFakeZ Z;
  std::unique_ptr<TAdjustZLightBarrier, TCheckDeleterOf<TAdjustZLightBarrier>> Check;
};

std::string Rel(std::int64_t D) {
  return "TCtrlDcMotors.MovePosRelNoVA(1, " + std::to_string(D) + ", 0, 30)";
}
std::string Abs(std::int64_t P) {
  return "TCtrlDcMotors.MovePosAbsNoVA(1, " + std::to_string(P) + ", 0, 30)";
}
const char* const Port = "TCtrlDcMotors.GetLBPort(30)";
const char* const Position = "TCtrlDcMotors.GetPosition(1, 30)";
const char* const Bumper = "TCtrlDcMotors.InitMotorBumper(1, 30)";

TEST(AdjustZLightBarrier, InitShowsTheLoadingStateAndWaitsToBeStarted) {
  TZCheck C({30100});
  C.H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingStateReply(133));
  C.Check->InitCheck();
  EXPECT_THAT(C.H.Log.Lines(), ElementsAre("notify ModuleState=Pressed"));
  EXPECT_FALSE(C.Check->Started());
}

TEST(AdjustZLightBarrier, OneMeasurementSearchesRoughlyThenCoarseMediumAndFine) {
  TZCheck C({30012});

  EXPECT_EQ(C.Check->GetLBPositionZ(), 30015);

  // Bumper 34000; the barrier switches off at 30012.
  std::vector<std::string> Expected = {Bumper, Position, Port};
  // Rough approach: down in 2000 steps until on, 500 further.
  Expected.insert(Expected.end(), {Port, Rel(-2000), Port, Rel(-2000), Port, Rel(-500), Position});
  // Coarse: up in 500 steps from 29500 until off.
  Expected.insert(Expected.end(), {Port, Abs(30000), Port, Abs(30500), Port});
  // Back below (rough approach from 30500), then medium from 29500 in 50 steps.
  Expected.insert(Expected.end(), {Port, Rel(-2000), Port, Rel(-500), Position});
  Expected.push_back(Port);
  for (std::int64_t P = 29550; P <= 30050; P += 50) {
    Expected.insert(Expected.end(), {Abs(P), Port});
  }
  // Back below again, then fine from 29950 in 5 steps.
  Expected.insert(Expected.end(), {Port, Rel(-2000), Port, Rel(-500), Position});
  Expected.push_back(Port);
  for (std::int64_t P = 29955; P <= 30015; P += 5) {
    Expected.insert(Expected.end(), {Abs(P), Port});
  }
  Expected.push_back(Position);
  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAreArray(Expected));
  EXPECT_THAT(
      C.H.Log.Lines(),
      ElementsAre("trace 50 Rough switch on postion of the light barrier of the Z-axis: 29500",
                  "trace 50 Rough switch on postion of the light barrier of the Z-axis: 28000",
                  "trace 50 Rough switch on postion of the light barrier of the Z-axis: 27550",
                  "trace 50 Switch of position of the light barrier of the Z-axis: 30015"));
}

TEST(AdjustZLightBarrier, ABarrierOnAtTheBumperIsConfirmedByTheEngineerFirst) {
  TZCheck C({35000, 30012});
  C.Check->NextStepSignal = 1;  // still set from before: the wait ends at once

  EXPECT_EQ(C.Check->GetLBPositionZ(), 30015);

  const auto Calls = C.H.Link.CallTexts();
  EXPECT_THAT(std::vector<std::string>(Calls.begin(), Calls.begin() + 5),
              ElementsAre(Bumper, Position, Port, Bumper, Port));
  const auto Lines = C.H.Log.Lines();
  EXPECT_THAT(std::vector<std::string>(Lines.begin(), Lines.begin() + 4),
              ElementsAre("instruction 4", "notify EnableNextStep=bool:true", "instruction 2",
                          "notify EnableNextStep=bool:false"));
  EXPECT_EQ(C.Check->NextStepSignal, 0);
}

TEST(AdjustZLightBarrier, ARunAgainAfterAnAdjustmentPhaseFindsTheSignalStillSet) {
  TZCheck C({35000, 30012});
  C.Check->NextStepSignal = 1;  // left set by the previous run's adjustment phase
  C.Check->Execute();

  // The barrier is on at the bumper: the first confirmation is taken at once.
  const auto Lines = C.H.Log.Lines();
  EXPECT_THAT(Lines, ::testing::Contains("instruction 4"));
  EXPECT_EQ(C.Check->NextStepSignal, 0);
  EXPECT_TRUE(C.Check->HasVerdict());
}

TEST(AdjustZLightBarrier, EndedWhileWaitingForTheEngineerThePressMovesNoMore) {
  TZCheck C({35000, 30012});
  C.H.Link.OnCall([&](const TRecordedCall& Call) {
    if (Call.Command == "TCtrlDcMotors.GetLBPort") {
      C.Check->Terminate();
    }
  });
  C.Check->Execute();

  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAre(Bumper, Position, Port));
  EXPECT_THAT(C.H.Log.Lines("instruction 4"), testing::IsEmpty()) << "nothing more is asked";
  EXPECT_THAT(C.H.Log.Lines("notify EnableNextStep"), testing::IsEmpty());
  EXPECT_FALSE(C.Check->HasVerdict());
}

// Ends the check the moment it enables the next-step control.
class TEndingAtNextStep final : public IJobObserver {
 public:
  explicit TEndingAtNextStep(TDiagnosticJob& Job) : FJob(Job) { FJob.Attach(this); }
  ~TEndingAtNextStep() override { FJob.Detach(this); }
  void OnValue(const std::string& Name, const TVariant& Value) override {
    if (Name == "EnableNextStep" && std::get<bool>(Value)) {
      FJob.Terminate();
    }
  }

 private:
  TDiagnosticJob& FJob;
};

TEST(AdjustZLightBarrier, EndedWhilePollingForTheNextStepThePressMovesNoMore) {
  TZCheck C({35000, 30012});
  TEndingAtNextStep Engineer(*C.Check);
  C.Check->Execute();

  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAre(Bumper, Position, Port));
  EXPECT_THAT(C.H.Log.Lines("notify EnableNextStep"),
              ElementsAre("notify EnableNextStep=bool:true", "notify EnableNextStep=bool:false"));
  EXPECT_THAT(C.H.Log.Lines("instruction 2"), testing::IsEmpty());
  EXPECT_FALSE(C.Check->HasVerdict());
}

TEST(AdjustZLightBarrier, InToleranceAtExactlyTheLimitPasses) {
  TZCheck C({30100});
  C.Check->Execute();

  EXPECT_THAT(C.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue1=", "notify OutputValue2=", "notify OutputValue3=",
                          "notify OutputValue2=30100", "notify OutputValue3=-100"));
  EXPECT_THAT(C.H.Log.Lines("user"), ElementsAre("user Measuring 1 of 3 ", "user Measuring 2 of 3 ",
                                                 "user Measuring 3 of 3 "));
  EXPECT_THAT(C.H.Log.Lines("trace 50 Deviation"),
              ElementsAre("trace 50 Deviation of the light barrier: 100 Increments"));
  EXPECT_THAT(CallsFrom(C.H.Link, C.H.Link.CallTexts().size() - 2),
              ElementsAre("TCtrlDcMotors.InitMotorLightswitch(1, 30)",
                          "TCtrlDcMotors.InitMotorLightswitch(0, 30)"));
  EXPECT_THAT(C.H.Log.Lines("done"), ElementsAre("done passed"));
}

TEST(AdjustZLightBarrier, OutOfToleranceTheEngineerAdjustsUntilANewMeasurementIsIn) {
  // Measurements 30100, 30100, 30105: mean 30101 (truncated), 101 from nominal.
  // After the adjustment the barrier switches at 29995, 29990 and 30000.
  TZCheck C({30100, 30100, 30105, 30105, 29995, 29990, 30000});
  int PortReadsInAdjustment = 0;
  C.H.Link.OnCall([&](const TRecordedCall& Call) {
    if (C.Z.BumperRuns != 4 || Call.Command != "TCtrlDcMotors.GetLBPort") {
      return;
    }
    // Z stands at the nominal position: on at first; the engineer turns the screw
    // after the second read and confirms after the fourth.
    ++PortReadsInAdjustment;
    if (PortReadsInAdjustment == 2) {
      C.Z.Switches[3] = 29990;
    }
    if (PortReadsInAdjustment == 4) {
      C.Check->NextStepSignal = 1;
    }
  });

  C.Check->Execute();

  EXPECT_THAT(C.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue1=", "notify OutputValue2=", "notify OutputValue3=",
                          "notify FailedValue2=30101", "notify FailedValue3=-101",
                          // the first pass reports at once: on
                          "notify EnableNextStep=bool:true", "notify FailedValue1=Inactiv",
                          // the screw turned: off
                          "notify EnableNextStep=bool:true", "notify OutputValue1=Activ",
                          "notify EnableNextStep=bool:false",
                          // measured again: 29995, 29990, 30000 give 29995
                          "notify OutputValue1=", "notify OutputValue2=", "notify OutputValue3=",
                          "notify OutputValue2=29995", "notify OutputValue3=5"));
  EXPECT_THAT(C.H.Log.Lines("beep"), ElementsAre("beep 880 150", "beep 440 150"));
  EXPECT_THAT(C.H.Log.Lines("instruction"), ElementsAre("instruction 3", "instruction 3"));
  EXPECT_THAT(C.H.Log.Lines("trace 50 Deviation"),
              ElementsAre("trace 50 Deviation of the light barrier: 101 Increments",
                          "trace 50 Deviation of the light barrier: 5 Increments"));
  EXPECT_THAT(C.H.Log.Lines("done"), ElementsAre("done passed"));
  // The press was held at the nominal switching position for the adjustment.
  const auto Calls = C.H.Link.CallTexts();
  EXPECT_NE(std::adjacent_find(Calls.begin(), Calls.end(),
                               [](const std::string& A, const std::string& B) {
                                 return A == Bumper && B == Abs(30000);
                               }),
            Calls.end());
  // The signal was left set after the adjustment.
  EXPECT_EQ(C.Check->NextStepSignal, 1);
}

}  // namespace
}  // namespace solvane::test
