// The thermal checks with their worker thread and timers: the block check's
// timer readings beside the worker, a reset while the worker sleeps, and the
// engineer's buttons on the cover heater and fan panels.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "checks/thermal/CheckBlockThermoCycler.h"
#include "checks/thermal/CheckCoverHeater.h"
#include "checks/thermal/CheckFans.h"
#include "tests/support/Awaiting.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TLinkReply HealthyState() {
  return ToLinkReply(TInternalStateReply{
      {5000, 24000, 24000, 24000, 24000}, 2500, 2500, 2500, 2500, 2500, 2500, 2500});
}

class BlockThermoCyclerThreads : public ::testing::Test {
 protected:
  BlockThermoCyclerThreads() : H(false) {
    H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", HealthyState());
    H.Link.Reply("TCtrlBlockThermoCycler.GetCounter", ToLinkReply(TCounterReply{3}));
  }
  TCheckHarness H;
};

TEST_F(BlockThermoCyclerThreads, AResetWhileTheWorkerSleepsStopsTheTimerAndTheBlock) {
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->InitCheck();
  ASSERT_TRUE(Check->Start());
  AwaitThat([&] { return H.Clock.TimedWaiters() == 1; }, "the first measuring phase");
  EXPECT_TRUE(Check->ReadTimer->Enabled());
  const auto CallsBefore = H.Link.CallTexts().size();

  Check->ResetCheck();

  EXPECT_FALSE(Check->ReadTimer->Enabled());
  EXPECT_EQ(H.Link.CallTexts().size(), CallsBefore + 1);
  EXPECT_EQ(H.Link.CallTexts().back(), "TCtrlBlockThermoCycler.ThermoBlockOff(30)");
  H.Clock.Advance(TCheckBlockThermoCycler::ReadInterval);
  EXPECT_EQ(H.Ui.RunDue(), 0);  // no reading while the worker still sleeps

  // Once its wait is over the worker leaves the programme: the block stays off.
  H.Clock.SetAutoAdvance(true);
  H.Clock.Advance(TCheckBlockThermoCycler::MeasuringPhaseMs);
  Check->WaitFinished();
  EXPECT_TRUE(H.Log.Lines("done").empty());
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.ThermoBlockOn"), 0);
  EXPECT_EQ(H.Link.CallTexts().size(), CallsBefore + 1);
  EXPECT_FALSE(Check->ReadTimer->Enabled());
}

TEST_F(BlockThermoCyclerThreads, TimerReadingsAndTheWorkersReadingsNeverInterleave) {
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->InitCheck();
  ASSERT_TRUE(Check->Start());
  // The UI thread's part, played by this thread: time moves in steps of the read
  // interval, so the timer falls due exactly when each measuring phase ends and
  // its reading races the worker's.
  while (Check->Running()) {
    if (H.Clock.TimedWaiters() > 0) {
      H.Clock.Advance(TCheckBlockThermoCycler::ReadInterval);
    }
    H.Ui.RunDue();
    std::this_thread::yield();
  }
  Check->WaitFinished();

  EXPECT_EQ(H.Log.Lines("done"), std::vector<std::string>{"done passed"});
  // Every reading publishes its six fields and then its trace, as one piece.
  std::vector<std::string> Readings;
  for (const auto& L : H.Log.Lines()) {
    const bool Field = L.rfind("notify OutputValue", 0) == 0 && L[18] != '4';
    if (Field || L.rfind("trace 50 Current", 0) == 0) {
      Readings.push_back(L.substr(0, 19));
    }
  }
  std::size_t Timer = 0;
  for (const auto& L : H.Log.Lines("notify OutputValue4")) {
    EXPECT_EQ(L, "notify OutputValue4=int:" + std::to_string(Timer++));
  }
  EXPECT_GT(Timer, 30u);  // about eight readings in each of the five phases
  // The five initial readings publish the block once more when judging it.
  const std::vector<std::string> Initial = {
      "notify OutputValue1", "notify OutputValue2", "notify OutputValue3", "notify OutputValue5",
      "notify OutputValue6", "notify OutputValue7", "trace 50 Current Te", "notify OutputValue1"};
  const std::vector<std::string> Later(Initial.begin(), Initial.end() - 1);
  ASSERT_EQ((Readings.size() - 5 * Initial.size()) % Later.size(), 0u);
  for (std::size_t At = 0; At < Readings.size();) {
    const auto& Piece = At < 5 * Initial.size() ? Initial : Later;
    EXPECT_EQ(
        std::vector<std::string>(Readings.begin() + static_cast<std::ptrdiff_t>(At),
                                 Readings.begin() + static_cast<std::ptrdiff_t>(At + Piece.size())),
        Piece)
        << "reading at line " << At;
    At += Piece.size();
  }
  // No timer reading while the block ramps.
  bool Ramping = false;
  for (const auto& L : H.Log.Lines()) {
    Ramping = L == "trace 50 Rampe of block started." ||
              (Ramping && L != "trace 50 Rampe of block finished.");
    EXPECT_FALSE(Ramping && L.rfind("notify OutputValue4", 0) == 0);
  }
}

TEST(CoverHeaterThreads, TheEngineerSwitchesTheHeaterWhileTheTemperatureIsShown) {
  TCheckHarness H(false);
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates",
               ToLinkReply(TInstrumentStatesReply{}));
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData",
               ToLinkReply(TSystemDataReply{10500, "105.00"}));
  H.Link.ReplySequence("TCtrlBlockThermoCycler.GetCoverTemp",
                       {ToLinkReply(TCoverTempReply{2530}), ToLinkReply(TCoverTempReply{10549})});
  auto Check = H.Make<TCheckCoverHeater>(1103);
  Check->InitCheck();  // starts the display and the worker
  EXPECT_TRUE(Check->CoverTempTimer->Enabled());
  EXPECT_TRUE(Check->Started());
  AwaitPrompts(H.Log, 1);
  H.Clock.Advance(TCheckCoverHeater::CoverTempInterval);
  H.Ui.RunDue();
  Check->PressButton(6);
  AwaitPrompts(H.Log, 2);
  Check->PressButton(6);
  AwaitPrompts(H.Log, 3);
  Check->PressButton(9);  // no such button: nothing happens
  AwaitPrompts(H.Log, 4);
  Check->PressButton(5);
  AwaitPrompts(H.Log, 5);
  H.Clock.Advance(TCheckCoverHeater::CoverTempInterval);
  H.Ui.RunDue();
  Check->Terminate();
  Check->WaitFinished();
  Check->ResetCheck();

  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre("notify OutputValue3=Unknown", "notify OutputValue2=105",
                  "notify OutputValue3=On", "instruction 1", "prompt selection",
                  "notify OutputValue1=25", "notify OutputValue3=Off", "instruction 1",
                  "prompt selection", "notify OutputValue3=Off", "instruction 1",
                  "prompt selection", "instruction 1", "prompt selection", "notify OutputValue3=On",
                  "instruction 1", "prompt selection", "notify OutputValue1=105"));
  std::vector<std::string> Heater;
  for (const auto& C : H.Link.CallTexts()) {
    if (C.rfind("TModuleBlockThermoCycler.", 0) == 0) {
      Heater.push_back(C.substr(25));
    }
  }
  EXPECT_THAT(Heater,
              ElementsAre("CoverHeaterOnAsync()", "CoverHeaterOffAsync()", "CoverHeaterOffAsync()",
                          "CoverHeaterOnAsync()", "CoverHeaterOnAsync()"));
  EXPECT_FALSE(Check->HasVerdict());
  EXPECT_TRUE(Check->CoverTempTimer->Enabled());  // a reset does not stop the display
}

TEST(FanThreads, EachButtonSendsItsCommandAndThenShowsItsState) {
  TCheckHarness H;
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData",
               ToLinkReply(TSystemDataReply{150, "1.5.0"}));
  H.Link.OnCall([&](const TRecordedCall& C) { H.Log.Add("call " + C.Command); });
  auto Check = H.Make<TCheckFans>(1104);
  Check->InitCheck();
  std::size_t Prompts = 1;
  for (const int Button : {5, 6, 7, 8, 9, 10, 11, 12, 13}) {
    AwaitPrompts(H.Log, Prompts++);
    Check->PressButton(Button);
  }
  AwaitPrompts(H.Log, Prompts);
  Check->Terminate();
  Check->WaitFinished();

  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre(
          "call TModuleDataServer.GetInstrumentSystemData", "call TCtrlBlockThermoCycler.SetFan",
          "notify OutputValue1=Unknown", "notify OutputValue2=Slow", "notify OutputValue3=Unknown",
          "call TModuleDataServer.GetInstrumentSystemData",
          "call TModuleResourceServer.InitModules", "instruction 1", "prompt selection",
          "call TCtrlBlockThermoCycler.SetFan", "notify OutputValue1=Slow", "prompt selection",
          "call TCtrlBlockThermoCycler.SetFan", "notify OutputValue1=Fast", "prompt selection",
          "call TCtrlBlockThermoCycler.SetFan", "notify OutputValue1=Off", "prompt selection",
          "call TCtrlBlockThermoCycler.SetFan", "notify OutputValue2=Slow", "prompt selection",
          "call TCtrlBlockThermoCycler.SetFan", "notify OutputValue2=Fast", "prompt selection",
          "call TCtrlBlockThermoCycler.SetFan", "notify OutputValue2=Off", "prompt selection",
          "call TCtrlDetectionControl.SetLamp", "notify OutputValue3=On", "prompt selection",
          "call TCtrlDetectionControl.SetLamp", "notify OutputValue3=Off", "prompt selection",
          "prompt selection"));
  std::vector<std::string> Switching;
  for (const auto& C : H.Link.CallTexts()) {
    if (C.find(".Set") != std::string::npos) {
      Switching.push_back(C);
    }
  }
  EXPECT_THAT(
      Switching,
      ElementsAre(
          "TCtrlBlockThermoCycler.SetFan(1, 1, 30)", "TCtrlBlockThermoCycler.SetFan(0, 1, 30)",
          "TCtrlBlockThermoCycler.SetFan(0, 2, 30)", "TCtrlBlockThermoCycler.SetFan(0, 0, 30)",
          "TCtrlBlockThermoCycler.SetFan(1, 1, 30)", "TCtrlBlockThermoCycler.SetFan(1, 2, 30)",
          "TCtrlBlockThermoCycler.SetFan(1, 0, 30)", "TCtrlDetectionControl.SetLamp(2, true, 30)",
          "TCtrlDetectionControl.SetLamp(2, false, 30)"));
}

}  // namespace
}  // namespace solvane::test
