#include "sim/SimInstrument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/instrument/Commands.h"
#include "tests/support/LinkRequests.h"
#include "tests/support/ScenarioRefusal.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SimInstrument : public ::testing::Test {
 protected:
  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimInstrument, HealthyByDefault) {
  const TLinkReply R = Sim.Call(LinkRequest("TCtrlBlockThermoCycler.GetInternalState"));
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
    EXPECT_EQ(Decode<TInternalStateReply>(
                  Sim.Call(LinkRequest("TCtrlBlockThermoCycler.GetInternalState"))),
              Decode<TInternalStateReply>(
                  Other.Call(LinkRequest("TCtrlBlockThermoCycler.GetInternalState"))));
  }
}

TEST_F(SimInstrument, FaultsApplyFromTheirCallForTheirCount) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"faults": [
    {"command": "TCtrlRawdataReduction.SetExposureTime", "kind": "raise", "from_call": 2, "calls": 1,
     "message": "busy"},
    {"command": "TCtrlDetectionControl.MoveEXEMToPosition", "kind": "error-flag", "code": 9}]})"));

  const auto Exposure = LinkRequest("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{500}});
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
      LinkRequest("TCtrlDetectionControl.MoveEXEMToPosition", {std::int64_t{0}, std::int64_t{0}});
  for (int I = 0; I < 2; ++I) {
    const TLinkReply R = Sim.Call(Move);
    EXPECT_TRUE(R.Common.ErrorFlag);
    EXPECT_EQ(R.Common.ErrorCode, 9);
  }
}

TEST_F(SimInstrument, AFaultForTheWholeRangeOfCallsAppliesToEveryCall) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"faults": [
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "from_call": 2, "calls": 2147483647}]})"));
  const auto State = LinkRequest("TCtrlBlockThermoCycler.GetInternalState");
  EXPECT_NO_THROW(Sim.Call(State));
  EXPECT_THROW(Sim.Call(State), ECommandError);
  EXPECT_THROW(Sim.Call(State), ECommandError);
}

TEST_F(SimInstrument, NoAnswerTimesOutAfterTheTimeOutOfClockTime) {
  TFaultRule Silent;
  Silent.Command = "TCtrlBlockThermoCycler.GetInternalState";
  Silent.Kind = TFaultKind::NoAnswer;
  Silent.Calls = 1;
  Sim.AddFault(Silent);
  const TClockMs Start = Clock.Now();
  EXPECT_THROW(Sim.Call(LinkRequest("TCtrlBlockThermoCycler.GetInternalState", {}, 30)),
               ECommandTimeOut);
  EXPECT_DOUBLE_EQ(Clock.Now() - Start, 30000);
  EXPECT_NO_THROW(Sim.Call(LinkRequest("TCtrlBlockThermoCycler.GetInternalState")));
}

// A slow answer within the caller's time-out arrives late; one beyond it lets the
// time-out fire, and an asynchronous answer is still there for a later wait.
TEST_F(SimInstrument, SlowAnswersComeLaterByTheirDelay) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"faults": [
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "slow", "delay_ms": 29000,
     "calls": 1},
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "slow", "delay_ms": 31000,
     "from_call": 2, "calls": 1},
    {"command": "TCtrlRawdataReduction.MeasureDarkValuesAsync", "kind": "slow", "delay_ms": 5000}]})"));
  const auto State = LinkRequest("TCtrlBlockThermoCycler.GetInternalState", {}, 30);
  TClockMs Start = Clock.Now();
  EXPECT_NO_THROW(Sim.Call(State));
  EXPECT_GE(Clock.Now() - Start, 29000);
  EXPECT_THROW(Sim.Call(State), ECommandTimeOut);

  Sim.Call(LinkRequest("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{500}}));
  Start = Clock.Now();
  const int Id = Sim.CallAsync(LinkRequest("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_THROW(Sim.WaitForResponse(Id, 5, {}), ECommandTimeOut);
  EXPECT_NO_THROW(Sim.WaitForResponse(Id, 5, {}));
  EXPECT_DOUBLE_EQ(Clock.Now() - Start, 500 + 900 + 5000);
}

// A wrong value takes the type of each field it fits; a field that it does not
// fit, or that the reply lacks, makes the command raise naming both.
TEST_F(SimInstrument, WrongValuesReplaceTheFieldsTheyFit) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"faults": [
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "wrong-value", "value": -1.4,
     "calls": 1},
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "wrong-value",
     "field": "BlockTemp", "value": 99999, "from_call": 2, "calls": 1},
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "wrong-value",
     "field": "Temp", "value": 1, "from_call": 3, "calls": 1},
    {"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "wrong-value",
     "field": "BlockTemp", "value": "hot", "from_call": 4, "calls": 1}]})"));
  const auto State = LinkRequest("TCtrlBlockThermoCycler.GetInternalState");
  const auto Every = Decode<TInternalStateReply>(Sim.Call(State));
  EXPECT_EQ(Every.SupplyVoltages, (std::array<std::int32_t, 5>{-1, -1, -1, -1, -1}));
  EXPECT_EQ(Every.HeatsinkPCBTemp, -1);
  const auto One = Decode<TInternalStateReply>(Sim.Call(State));
  EXPECT_EQ(One.BlockTemp, 99999);
  EXPECT_NE(One.CoverTemp, 99999);
  EXPECT_THAT([&] { Sim.Call(State); },
              ThrowsMessage<ECommandError>(HasSubstr("names the field \"Temp\", but its reply has "
                                                     "SupplyVoltages, BlockTemp")));
  EXPECT_THAT([&] { Sim.Call(State); },
              ThrowsMessage<ECommandError>(HasSubstr("gives \"hot\" to the field \"BlockTemp\"")));
}

TEST_F(SimInstrument, AsynchronousCommandsAnswerAfterTheirDuration) {
  Sim.Call(LinkRequest("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{500}}));
  const TClockMs Start = Clock.Now();
  const int Id = Sim.CallAsync(LinkRequest("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_EQ(Clock.Now(), Start);  // returns at once
  const TLinkReply R = Sim.WaitForResponse(Id, 60, {});
  EXPECT_DOUBLE_EQ(Clock.Now() - Start, 500 + 900);
  EXPECT_NO_THROW(Decode<TDarkValueReply>(R));
  EXPECT_THROW(Sim.WaitForResponse(Id, 60, {}), ECommandError);  // answered once only

  const int Slow = Sim.CallAsync(LinkRequest("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_THROW(Sim.WaitForResponse(Slow, 1, {}), ECommandTimeOut);
}

TEST_F(SimInstrument, FilterWheelsTakeTimeToTurn) {
  const TClockMs Start = Clock.Now();
  Sim.Call(
      LinkRequest("TCtrlDetectionControl.MoveEXEMToPosition", {std::int64_t{3}, std::int64_t{1}}));
  EXPECT_GT(Clock.Now() - Start, 3 * 100);
  const TLinkReply Bad = Sim.Call(
      LinkRequest("TCtrlDetectionControl.MoveEXEMToPosition", {std::int64_t{6}, std::int64_t{0}}));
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
      {R"({"faults": [{"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "wrong-value"}]})",
       "faults[0].value: a wrong-value fault needs the value to give"},
      {R"({"faults": [{"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "wrong-value",
          "value": [1]}]})",
       "faults[0].value: expected a number, a text, true or false"},
      {R"({"faults": [{"command": "TCtrlBlockThermoCycler.GetInternalState", "kind": "slow",
          "delay_ms": -1}]})",
       "faults[0].delay_ms: expected a number from 0 to"},
      {R"({"seed": -1})", "seed: expected a non-negative integer"},
      // Every number is held to its range, so nothing downstream overflows.
      {R"({"camera": {"bias": -9223372036854775808, "bias_noise": 30000}})",
       "camera.bias: expected an integer from -2147483648 to 2147483647, found "
       "-9223372036854775808"},
      {R"({"camera": {"bias_noise": 1e308}})", "camera.bias_noise: expected a number from 0 to"},
      {R"({"drawer": {"x_barrier_offset": 9223372036854775807}})",
       "drawer.x_barrier_offset: expected an integer from -3000 to 3000"},
      {R"({"drawer": {"z_barrier_offset": 9223372036854775807}})",
       "drawer.z_barrier_offset: expected an integer from -40000 to 40000"},
      // A reading's range is its reply's: one beyond is refused, naming the field.
      {R"({"power": {"supply_mv": [0, 0, 0, 0, 2147483648]}})",
       "power.supply_mv[4]: expected an integer from -2147483648 to 2147483647, found "
       "2147483648"},
      {R"({"thermal": {"block": -2147483649}})",
       "thermal.block: expected an integer from -2147483648 to 2147483647"},
      {R"({"cover": {"sensor_offset": 2147483648}})",
       "cover.sensor_offset: expected an integer from -2147483648 to 2147483647"},
      {R"({"camera": {"bias": 2147483648}})", "camera.bias: expected an integer from"},
      {R"({"drawer": {"load_button": 9223372036854775808}})",
       "drawer.load_button: the integer is too large"},
      {R"({"drawer": {"load_button": 1.5}})", "drawer.load_button: expected an integer"},
      {R"({"drawer": {"z_barrier_offset": 40001}})",
       "drawer.z_barrier_offset: expected an integer from -40000 to 40000, found 40001"},
      {R"({"drawer": {"detection_statuses": [1, "x"]}})",
       "drawer.detection_statuses[1]: expected an integer"},
      {R"({"lamp": {"reported_status": true}})", "lamp.reported_status: expected an integer"},
      {R"({"scanner": {"percent_sign": 0}})", "scanner.percent_sign: expected true or false"},
      {R"({"acquisitions": {"reply_faults": {}}})", "acquisitions.reply_faults: expected a list"},
      {R"({"acquisitions": {"reply_faults": [{"kind": "long"}]}})",
       "acquisitions.reply_faults[0].kind: unknown reply fault \"long\""},
      {R"({"acquisitions": {"reply_faults": [{"kind": "short", "from_call": 0}]}})",
       "acquisitions.reply_faults[0].from_call: expected an integer from 1 to 2147483647"},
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

// A value at the end of its range loads and reaches the reply that carries it to
// the check; Before runs first (moves, modes, earlier reads).
TEST_F(SimInstrument, ScenarioValuesAtTheEndsOfTheirRangesReachTheReply) {
  struct TCase {
    std::string Json;
    std::vector<TLinkRequest> Before;
    TLinkRequest Read;
    std::function<std::string(const TLinkReply&)> Shown;
    std::string Expected;
  };
  const auto Z = std::int64_t{1};
  const auto State = [](auto Member) {
    return [Member](const TLinkReply& R) {
      return std::to_string(Decode<TInternalStateReply>(R).*Member);
    };
  };
  const auto Text = [](const TLinkReply& R) { return LinkValueToText(R.Fields.at(0).second); };
  const auto ErrorCode = [](const TLinkReply& R) { return std::to_string(R.Common.ErrorCode); };
  const auto Port = [](const TLinkReply& R) {
    return std::to_string(Decode<TLBPortReply>(R).Port);
  };
  const auto ReadBack = LinkRequest("TOrbInstrumentAccess.SendCommand",
                                    {std::int64_t{1101}, std::string("1\n"), std::int64_t{1}});
  // Acquisition 1 with a block temperature of 50 °C, read back with a reply fault.
  const auto Garbled = [](const char* Kind) {
    return std::string(R"({"acquisitions": {"buffer": [{"block_temp": 5000, "wells": 96}],)") +
           R"( "reply_faults": [{"kind": ")" + Kind + R"("}]}})";
  };
  // Its reply up to the block temperature: number, valid, program, cycle, time
  // stamp, segment, channel, filters, integration time, run time.
  const std::string Reply = "\"1\r\n1\r\n1\r\n1\r\n\r\n2\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";
  const TCase Cases[] = {
      {R"({"power": {"supply_mv": [-2147483648, -300, 0, 1000000, 2147483647], "noise_mv": 0}})",
       {},
       LinkRequest("TCtrlBlockThermoCycler.GetInternalState"),
       Text,
       "[-2147483648,-300,0,1000000,2147483647]"},
      {R"({"thermal": {"block": -2147483648, "sensor_noise": 0}})",
       {},
       LinkRequest("TCtrlBlockThermoCycler.GetInternalState"),
       State(&TInternalStateReply::BlockTemp),
       "-2147483648"},
      {R"({"thermal": {"heatsink1": 2147483647, "sensor_noise": 0}})",
       {},
       LinkRequest("TCtrlBlockThermoCycler.GetInternalState"),
       State(&TInternalStateReply::HeatsinkTemp1),
       "2147483647"},
      // A sensor's offset on top of the block saturates at the end of the reading.
      {R"({"thermal": {"block": 100000, "monitor1_offset": 2147483647, "sensor_noise": 0}})",
       {},
       LinkRequest("TCtrlBlockThermoCycler.GetInternalState"),
       State(&TInternalStateReply::MonitorTemp1),
       "2147483647"},
      {R"({"cover": {"temperature": -2147483648, "sensor_offset": -2147483648},
           "thermal": {"sensor_noise": 0}})",
       {},
       LinkRequest("TCtrlBlockThermoCycler.GetCoverTemp"),
       Text,
       "-2147483648"},
      {R"({"camera": {"bias": -2147483648, "bias_noise": 0}})",
       {},
       LinkRequest("TCtrlRawdataReduction.MeasureDarkValuesAsync"),
       Text,
       "-2147483648"},
      {R"({"camera": {"bias": 2147483647, "bias_noise": 1000}})",
       {},
       LinkRequest("TCtrlRawdataReduction.MeasureDarkValuesAsync"),
       [](const TLinkReply& R) {
         return std::to_string(Decode<TDarkValueReply>(R).DarkValue > 2147480000);
       },
       "1"},
      {R"({"drawer": {"load_button": -9223372036854775808}})",
       {},
       LinkRequest("TCtrlDcMotors.GetSwitchState", {std::int64_t{1}}),
       Text,
       "-9223372036854775808"},
      {R"({"drawer": {"load_button": 9223372036854775807}})",
       {},
       LinkRequest("TCtrlDcMotors.GetSwitchState", {std::int64_t{1}}),
       Text,
       "9223372036854775807"},
      // A Z barrier above the bumper reads on there; one below the lower end stop
      // is not found by the light-switch initialisation.
      {R"({"drawer": {"z_barrier_offset": 40000}})",
       {LinkRequest("TCtrlDcMotors.InitMotorBumper", {Z})},
       LinkRequest("TCtrlDcMotors.GetLBPort"),
       Port,
       "3"},
      {R"({"drawer": {"z_barrier_offset": -40000}})",
       {},
       LinkRequest("TCtrlDcMotors.InitMotorLightswitch", {Z}),
       ErrorCode,
       "8"},
      {R"({"drawer": {"detection_statuses": [1, 13]}})",
       {LinkRequest("TCtrlDcMotors.StatusDetectionMWP")},
       LinkRequest("TCtrlDcMotors.StatusDetectionMWP"),
       Text,
       "13"},
      {R"({"lamp": {"reported_status": 4}})",
       {},
       LinkRequest("TCtrlDetectionControl.GetLampStatus"),
       Text,
       "4"},
      {R"({"scanner": {"percent_sign": false, "quality_noise": 0}})",
       {LinkRequest("TModuleScanner.EnterTestMode"),
        LinkRequest("TCtrlDcMotors.MovePosAbsNoVA",
                    {std::int64_t{0}, std::int64_t{21000}, std::int64_t{0}})},
       LinkRequest("TModuleScanner.TestRead", {std::int64_t{2}}),
       Text,
       "\"$$Z 87\""},
      {R"({"wheels": {"em_stuck": true}})",
       {},
       LinkRequest("TCtrlDetectionControl.InitFilter"),
       ErrorCode,
       "31"},
      {Garbled("short"), {}, ReadBack, Text, Reply + "5000\r\n0\r\n\""},
      {Garbled("non-numeric"), {}, ReadBack, Text, Reply + "50.00\r\n0\r\n96\r\n\""},
  };
  for (const auto& C : Cases) {
    TVirtualClock Own{true};
    TSimInstrument Fresh(Own, 1);
    Fresh.LoadScenario(nlohmann::json::parse(C.Json));
    for (const auto& B : C.Before) {
      Fresh.Call(B);
    }
    EXPECT_EQ(C.Shown(Fresh.Call(C.Read)), C.Expected) << C.Json;
  }
}

TEST_F(SimInstrument, ScenarioSetsTheState) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"seed": 3, "power": {"supply_mv": [5100, 24000, 21800, 24000, 24000], "noise_mv": 0},
          "camera": {"bias": 1180, "bias_noise": 0}})"));
  const TLinkReply R = Sim.Call(LinkRequest("TCtrlBlockThermoCycler.GetInternalState"));
  EXPECT_THAT(Decode<TInternalStateReply>(R).SupplyVoltages,
              ElementsAre(5100, 24000, 21800, 24000, 24000));
  const int Id = Sim.CallAsync(LinkRequest("TCtrlRawdataReduction.MeasureDarkValuesAsync"));
  EXPECT_EQ(Decode<TDarkValueReply>(Sim.WaitForResponse(Id, 60, {})).DarkValue, 1180);
  EXPECT_EQ(Sim.Seed(), 3u);
}

}  // namespace
}  // namespace solvane::test
