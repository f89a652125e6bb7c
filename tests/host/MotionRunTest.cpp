// Whole runs of the drawer and motion checks on the simulated instrument.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The text published last under Name, or "" when none was.
std::string LastValue(const THostRun& Run, const std::string& Name) {
  std::string Last;
  for (const auto& E : Run.Events("notify")) {
    if (E["name"] == Name) {
      Last = E["value"].is_string() ? E["value"].get<std::string>() : E["value"].dump();
    }
  }
  return Last;
}

std::vector<std::string> Commands(const THostRun& Run, const std::string& Name) {
  std::vector<std::string> Args;
  for (const auto& E : Run.Events("command")) {
    if (E["name"] == Name) {
      Args.push_back(E["args"].dump());
    }
  }
  return Args;
}

TEST(MotionRun, TheZLightBarrierIsInToleranceOnTheDefaultInstrument) {
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max"});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(Run.Events("notify").at(0)["name"], "ModuleState");
  EXPECT_EQ(Run.Events("notify").at(0)["value"], "Loaded");
  EXPECT_TRUE(Run.Events("beep").empty());
  EXPECT_LE(std::abs(std::stoi(LastValue(Run, "OutputValue3"))), 100);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

TEST(MotionRun, AnOutOfToleranceZBarrierIsAdjustedByTheEngineerUntilItIsIn) {
  // The engineer confirms the adjustment phase and turns the screw back by 260
  // increments before the press has left the bumper for the next measurement.
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json"),
               "--answers", "next,zscrew:-260"});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  const auto Failed = LastValue(Run, "FailedValue3");
  ASSERT_FALSE(Failed.empty()) << Run.Output;
  EXPECT_LT(std::stoi(Failed), -100) << "first measured about 250 too high";
  EXPECT_EQ(LastValue(Run, "FailedValue1"), "Inactiv");
  ASSERT_FALSE(Run.Events("beep").empty());
  EXPECT_EQ(Run.Events("beep").at(0)["hz"], 880);
  EXPECT_EQ(Run.Events("beep").at(0)["ms"], 150);
  EXPECT_LE(std::abs(std::stoi(LastValue(Run, "OutputValue3"))), 100);
  EXPECT_THAT(Run.Events("instruction").at(0)["id"], 3);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

TEST(MotionRun, ARoughSearchForABarrierThatNeverSwitchesStopsAboveThePlateAndAsksTheEngineer) {
  const auto Run = RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale",
                            "max", "--scenario", SourcePath("data/scenarios/z-barrier-broken.json"),
                            "--answers", "wait:60,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  ASSERT_FALSE(Run.Events("instruction").empty()) << Run.Output;
  EXPECT_EQ(Run.Events("instruction").back()["id"], 4);
  // 26 steps of 2000 down from the bumper (the drawer's own test shows they all
  // lie within the travel, above the plate), then the engineer is asked to look.
  EXPECT_EQ(Commands(Run, "TCtrlDcMotors.MovePosRelNoVA").size(), 26u);
}

TEST(MotionRun, TheXAdjustmentEndsWhenTheDoorIsClosed) {
  const auto Run = RunHost({"run", "Adjustxlightbarrier.TAdjustXLightBarrier", "--time-scale",
                            "max", "--answers",
                            // the door is closed a while after the first confirmation was read
                            "next,yes,next,next,no,door:open,next,wait:2,door:closed,next"});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  // The first pass of the adjustment reports the barrier at once: on at the loaded position.
  EXPECT_EQ(LastValue(Run, "OutputValue1"), "");
  EXPECT_EQ(Run.Events("beep").at(0)["hz"], 880);
  EXPECT_EQ(Commands(Run, "TCtrlDcMotors.GetSwitchState").size(), 2u);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

TEST(MotionRun, AVerdictGivenAfterTheEngineerEndedTheCheckDoesNotCount) {
  // Ended at its confirmation, the plate barcode check without a scanner release
  // still concludes "failed".
  const auto Run = RunHost({"run", "Checkmwpbarcode.TCheckMwpBarcode", "--time-scale", "max",
                            "--scenario", SourcePath("data/scenarios/scanner-without-release.json"),
                            "--answers", "wait:3,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  ASSERT_EQ(Run.Events("done").size(), 1u);
  // In the record's order (in virtual time both may come at the same clock time).
  std::vector<std::string> Order;
  for (const auto& E : Run.Record) {
    if (E["event"] == "done" || E["event"] == "end") {
      Order.push_back(E["event"]);
    }
  }
  EXPECT_THAT(Order, ::testing::ElementsAre("end", "done"));
}

TEST(MotionRun, AnXAdjustmentEndedAtTheDoorQuestionMovesNothingMoreAndAsksNothingMore) {
  const auto Run = RunHost({"run", "Adjustxlightbarrier.TAdjustXLightBarrier", "--time-scale",
                            "max", "--answers", "next,no,wait:5,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_TRUE(Run.Events("done").empty());
  ASSERT_EQ(Run.Events("prompt").size(), 3u) << Run.Output;
  EXPECT_LT(Run.Events("prompt").back()["t"], Run.Events("end").at(0)["t"]);
  EXPECT_EQ(Commands(Run, "TCtrlDcMotors.GetSwitchState").size(), 0u);
}

TEST(MotionRun, TheDrawerPanelMovesTheDrawerAndShowsItLive) {
  const auto Run =
      RunHost({"run", "Checkmwploading.TCheckMwpLoading", "--time-scale", "max", "--answers",
               "6,noplate,plate:ABC-123,5,9,wait:3,10,8,7,12,wait:2,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Commands(Run, "TCtrlDcMotors.MovePosAbsNoVA"), Contains("[0,42000,0,30]"));
  EXPECT_THAT(Commands(Run, "TCtrlDcMotors.MovePosAbsNoVA"), Contains("[1,12000,0,30]"));
  EXPECT_THAT(Commands(Run, "TModuleResourceServer.SetInstrumentDevelopmentFlag"),
              Contains("[12,0,30]"));
  EXPECT_EQ(LastValue(Run, "OutputValue1"), "Off");
  EXPECT_EQ(LastValue(Run, "OutputValue4"), "true");
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue3=false")) << "Z pressed: barrier on";
  // Ended by the engineer: both displays stop and the detection is armed again.
  EXPECT_EQ(Commands(Run, "TCtrlDcMotors.ActivateDetectionMWP").size() >= 2, true);
  EXPECT_TRUE(Run.Events("error").empty()) << Run.Output;
}

TEST(MotionRun, TheDoorLockShowsTheDoorSwitchAndTheMagnet) {
  const auto Run = RunHost({"run", "Checkdoorlock.TCheckDoorLock", "--time-scale", "max",
                            "--answers", "door:open,5,wait:2,door:closed,6,wait:2,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue2=0"));
  EXPECT_EQ(LastValue(Run, "OutputValue1"), "Unlocked");
  EXPECT_EQ(LastValue(Run, "OutputValue2"), "1");
  EXPECT_THAT(Commands(Run, "TCtrlDcMotors.SetMagnet"),
              testing::ElementsAre("[0,1,30]", "[0,0,30]"));
}

TEST(MotionRun, TheLedsShowEachColourAndGoBackToTheDrawerIndication) {
  const auto Run =
      RunHost({"run", "Checkleds.TCheckLEDs", "--time-scale", "max", "--answers", "5,6,7,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Leds = Commands(Run, "TCtrlDcMotors.SetLED");
  ASSERT_EQ(Leds.size(), 8u) << Run.Output;
  EXPECT_EQ(Leds[0], "[0,2,30]");
  EXPECT_EQ(Leds[5], "[1,1,30]");
  EXPECT_EQ(Leds[6], "[0,3,30]");
  EXPECT_EQ(Leds[7], "[1,1,30]") << "a loaded drawer shows green";
  EXPECT_EQ(LastValue(Run, "OutputValue2"), "");
  // The engineer sees the LEDs themselves, not only what the check says it set.
  EXPECT_THAT(Run.Output, HasSubstr("instrument: LEDs red / red"));
  EXPECT_THAT(Run.Output, HasSubstr("instrument: LEDs green / green"));
}

TEST(MotionRun, TheLoadButtonIsShownAndBeepsWhileHeldUntilTheEngineerEnds) {
  // The check's worker is done at once; its timer keeps the run going.
  const auto Run = RunHost({"run", "Checkloadbutton.TCheckLoadButton", "--time-scale", "max",
                            "--answers", "loadbutton:down,wait:3,loadbutton:up,wait:3"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue1=true"));
  EXPECT_EQ(LastValue(Run, "OutputValue1"), "false");
  ASSERT_FALSE(Run.Events("beep").empty());
  EXPECT_EQ(Run.Events("end").at(0)["reason"], "answers exhausted");
}

TEST(MotionRun, ABadHandActionIsRefusedNamingTheToken) {
  const auto Run = RunHost(
      {"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--answers", "zscrew:left"}, false);
  EXPECT_EQ(Run.Exit, 3);
  EXPECT_THAT(Run.Output, HasSubstr("zscrew:left"));
}

TEST(MotionRun, ALoadButtonReadingOfTwoIsShownAsNotPressed) {
  const auto Run =
      RunHost({"run", "Checkloadbutton.TCheckLoadButton", "--time-scale", "max", "--scenario",
               SourcePath("data/scenarios/load-button-miswired.json"), "--answers", "wait:3"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue1=false"));
  EXPECT_THAT(Run.Notifications(), testing::Not(Contains("OutputValue1=true")));
  EXPECT_TRUE(Run.Events("beep").empty());
}

// Statuses the panel does not map leave its display as it was.
TEST(MotionRun, AnUnmappedDetectionStatusLeavesTheDrawerPanelsDisplayAsItWas) {
  const auto Run =
      RunHost({"run", "Checkmwploading.TCheckMwpLoading", "--time-scale", "max", "--scenario",
               SourcePath("data/scenarios/plate-detection-unknown-status.json"), "--answers",
               "wait:5,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_GE(Commands(Run, "TCtrlDcMotors.StatusDetectionMWP").size(), 3U);
  std::vector<std::string> Shown;
  for (const auto& N : Run.Notifications()) {
    if (N.rfind("OutputValue1=", 0) == 0) {
      Shown.push_back(N);
    }
  }
  EXPECT_THAT(Shown, testing::ElementsAre("OutputValue1=Activ"));
}

// A barrier above the bumper reads on right after the bumper initialisation and
// keeps the coarse pass going beyond the bumper: the engineer is asked each time,
// and turns it down into the travel.
TEST(MotionRun, AZBarrierAboveTheBumperMakesTheAdjustmentAskTheEngineerUntilItIsTurnedDown) {
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/z-barrier-above-bumper.json"), "--answers",
               "next,next,zscrew:-37000"});

  // Passed, with the refused step beyond the bumper among the instrument's errors.
  EXPECT_EQ(Run.Exit, 4) << Run.Output;
  int Asked = 0;
  for (const auto& E : Run.Events("instruction")) {
    Asked += E["id"] == 4 ? 1 : 0;
  }
  EXPECT_EQ(Asked, 2);
  // The coarse pass stepped beyond the bumper: that move is refused at its end stop.
  EXPECT_THAT(Commands(Run, "TCtrlDcMotors.MovePosAbsNoVA"), Contains("[1,66500,0,30]"));
  EXPECT_LE(std::abs(std::stoi(LastValue(Run, "OutputValue3"))), 100);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

// After an adjustment the next-step signal is still set: when the barrier, turned
// too far, reads on right after the bumper initialisation, the confirmation it
// asks for is taken at once; the coarse pass beyond the bumper then waits.
TEST(MotionRun, TheSignalOfAnAdjustmentStillStandsWhenTheNextMeasurementAsks) {
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json"),
               "--answers", "next,zscrew:36750,next,zscrew:-37000"});

  // Passed with the refused step beyond the bumper among the instrument's errors.
  EXPECT_EQ(Run.Exit, 4) << Run.Output;
  std::vector<std::string> Asking;
  for (const auto& E : Run.Record) {
    if (E["event"] == "prompt" || E["event"] == "answer" ||
        (E["event"] == "instruction" && E["id"] == 4)) {
      Asking.push_back(E["event"]);
    }
  }
  // The adjustment's prompt answered; the confirmation asked for and taken at once,
  // without an answer; the coarse pass's, answered.
  EXPECT_THAT(Asking, testing::ElementsAre("prompt", "answer", "instruction", "prompt",
                                           "instruction", "prompt", "answer"));
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

}  // namespace
}  // namespace solvane::test
