#include "platform/sim/SimInstrument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/Commands.h"
#include "tests/support/ScenarioRefusal.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TLinkRequest Request(std::string Command, TLinkArgs Args = {}, int TimeOut = 30) {
  return TLinkRequest{std::move(Command), std::move(Args), TimeOut, {}};
}

class SimInstrument : public ::testing::Test {
 protected:
  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimInstrument, HealthyByDefault) {
  const TLinkReply R = Sim.Call(Request("TCtrlBlockThermoCycler.GetInternalState"));
  const auto Supply = Decode<TInternalStateReply>(R).SupplyVoltages;
  EXPECT_NEAR(static_cast<double>(Supply[0]), 5000, 100);
  for (std::size_t I = 1; I < 5; ++I) {
    EXPECT_NEAR(static_cast<double>(Supply[I]), 24000, 300);
  }
  EXPECT_FALSE(R.Common.ErrorFlag);
}

TEST_F(SimInstrument, TheSameSeedGivesTheSameReadings) {
  TVirtualClock OtherClock{true};
  TSimInstrument Other(OtherClock, 1);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(
        Decode<TInternalStateReply>(Sim.Call(Request("TCtrlBlockThermoCycler.GetInternalState"))),
        Decode<TInternalStateReply>(
            Other.Call(Request("TCtrlBlockThermoCycler.GetInternalState"))));
  }
}

TEST_F(SimInstrument, FaultsApplyFromTheirCallForTheirCount) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"faults": [
    {"command": "TCtrlRawdataReduction.SetExposureTime", "kind": "raise", "from_call": 2, "calls": 1,
     "message": "busy"},
    {"command": "TCtrlDetectionControl.MoveEXEMToPosition", "kind": "error-flag", "code": 9}]})"));

  const auto Exposure = Request("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{500}});
  EXPECT_NO_THROW(Sim.Call(Exposure));
  EXPECT_THROW(
      {
        try {
          Sim.Call(Exposure);
        } catch (const ECommandError& E) {
          EXPECT_THAT(E.what(), HasSubstr("busy"));
          throw;
        }
      },
      ECommandError);
  EXPECT_NO_THROW(Sim.Call(Exposure));

  const auto Move =
      Request("TCtrlDetectionControl.MoveEXEMToPosition", {std::int64_t{0}, std::int64_t{0}});
  for (int I = 0; I < 2; ++I) {
    const TLinkReply R = Sim.Call(Move);
    EXPECT_TRUE(R.Common.ErrorFlag);
    EXPECT_EQ(R.Common.ErrorCode, 9);
  }
}

TEST_F(SimInstrument, AFaultForTheWholeRangeOfCallsAppliesToEveryCall) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"faults": [
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "from_call": 2, "calls": 2147483647}]})"));
  const auto State = Request("TCtrlBlockThermoCycler.GetInternalState");
  EXPECT_NO_THROW(Sim.Call(State));
  EXPECT_THROW(Sim.Call(State), ECommandError);
  EXPECT_THROW(Sim.Call(State), ECommandError);
}

TEST_F(SimInstrument, NoAnswerTimesOutAfterTheTimeOutOfClockTime) {
  Sim.AddFault({"TCtrlBlockThermoCycler.GetInternalState", TFaultKind::NoAnswer, 1, 1, "", 0});
  const TClockMs Start = Clock.Now();
  EXPECT_THROW(Sim.Call(Request("TCtrlBlockThermoCycler.GetInternalState", {}, 30)),
               ECommandTimeOut);
  EXPECT_DOUBLE_EQ(Clock.Now() - Start, 30000);
  EXPECT_NO_THROW(Sim.Call(Request("TCtrlBlockThermoCycler.GetInternalState")));
}

TEST_F(SimInstrument, AsynchronousCommandsAnswerAfterTheirDuration) {
  Sim.Call(Request("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{500}}));
  const TClockMs Start = Clock.Now();
  const int Id = Sim.CallAsync(Request("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_EQ(Clock.Now(), Start);  // returns at once
  const TLinkReply R = Sim.WaitForResponse(Id, 60, {});
  EXPECT_DOUBLE_EQ(Clock.Now() - Start, 500 + 900);
  EXPECT_NO_THROW(Decode<TDarkValueReply>(R));
  EXPECT_THROW(Sim.WaitForResponse(Id, 60, {}), ECommandError);  // answered once only

  const int Slow = Sim.CallAsync(Request("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_THROW(Sim.WaitForResponse(Slow, 1, {}), ECommandTimeOut);
}

TEST_F(SimInstrument, FilterWheelsTakeTimeToTurn) {
  const TClockMs Start = Clock.Now();
  Sim.Call(Request("TCtrlDetectionControl.MoveEXEMToPosition", {std::int64_t{3}, std::int64_t{1}}));
  EXPECT_GT(Clock.Now() - Start, 3 * 100);
  const TLinkReply Bad = Sim.Call(
      Request("TCtrlDetectionControl.MoveEXEMToPosition", {std::int64_t{6}, std::int64_t{0}}));
  EXPECT_TRUE(Bad.Common.ErrorFlag);
}

TEST_F(SimInstrument, ScenarioErrorsNameTheField) {
  struct TCase {
    const char* Json;
    const char* Message;
  };
  const TCase Cases[] = {
      {R"({"camera": {"bias": "high"}})", "camera.bias: expected an integer"},
      {R"({"power": {"supply_mv": [1, 2]}})", "power.supply_mv: expected 5 values, found 2"},
      {R"({"power": {"supply_mv": [1, 2, "x", 4, 5]}})", "power.supply_mv[2]: expected an integer"},
      {R"({"camera": {"gain": 2}})", "camera.gain: unknown field"},
      {R"({"laser": {}})", "laser: unknown scenario section"},
      {R"({"faults": [{"command": "TNoSuch.Command"}]})", "faults[0].command: the simulated"},
      {R"({"faults": [{"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "explode"}]})",
       "faults[0].kind: unknown fault kind \"explode\""},
      {R"({"seed": -1})", "seed: expected a non-negative integer"},
      // Every number is held to its range, so nothing downstream overflows.
      {R"({"camera": {"bias": -9223372036854775808, "bias_noise": 30000}})",
       "camera.bias: expected an integer from 0 to 65535, found -9223372036854775808"},
      {R"({"camera": {"bias_noise": 1e308}})", "camera.bias_noise: expected a number from 0 to"},
      {R"({"drawer": {"x_barrier_offset": 9223372036854775807}})",
       "drawer.x_barrier_offset: expected an integer from -3000 to 3000"},
      {R"({"drawer": {"z_barrier_offset": 9223372036854775807}})",
       "drawer.z_barrier_offset: expected an integer from -3000 to 3000"},
      {R"({"drawer": {"z_position": 5000}})", "drawer.z_position: expected an integer from"},
      {R"({"system": {"loading_state": 256}})",
       "system.loading_state: expected an integer from 0 to 255"},
      {R"({"faults": [{"command": "TCtrlBlockThermoCycler.GetInternalState", "calls": 4294967296}]})",
       "faults[0].calls: expected an integer from 0 to 2147483647"},
      {R"({"faults": [{"command": "TCtrlBlockThermoCycler.GetInternalState", "from_call": 0}]})",
       "faults[0].from_call: expected an integer from 1 to 2147483647"},
      {R"([1, 2])", "scenario: expected an object"},
  };
  for (const auto& C : Cases) {
    TSimInstrument Fresh(Clock, 1);
    ExpectScenarioRefused(Fresh, C.Json, C.Message);
  }
}

TEST_F(SimInstrument, ScenarioSetsTheState) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"seed": 3, "power": {"supply_mv": [5100, 24000, 21800, 24000, 24000], "noise_mv": 0},
          "camera": {"bias": 1180, "bias_noise": 0}})"));
  const TLinkReply R = Sim.Call(Request("TCtrlBlockThermoCycler.GetInternalState"));
  EXPECT_THAT(Decode<TInternalStateReply>(R).SupplyVoltages,
              ElementsAre(5100, 24000, 21800, 24000, 24000));
  const int Id = Sim.CallAsync(Request("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_EQ(Decode<TDarkValueReply>(Sim.WaitForResponse(Id, 60, {})).DarkValue, 1180);
  EXPECT_EQ(Sim.Seed(), 3u);
}

}  // namespace
}  // namespace solvane::test
