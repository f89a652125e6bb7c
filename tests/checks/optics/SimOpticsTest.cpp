// The simulated lamp, reference channel and filter wheels: the lamp warms up and
// becomes stable on the clock, the reference channel follows the lamp and the
// filter in place, the wheels take their time; scenario keys set all of it.

#include "sim/SimOptics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/OpticsReplies.h"
#include "platform/instrument/Replies.h"
#include "platform/instrument/Response.h"
#include "tests/support/ScenarioRefusal.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

class SimOptics : public ::testing::Test {
 protected:
  TLinkReply Call(const std::string& Command, TLinkArgs Args = {}, int TimeOut = 200) {
    return Sim.Call(TLinkRequest{Command, std::move(Args), TimeOut, {}});
  }
  template <class TReply>
  TReply Read(const std::string& Command) {
    TResponseObject R;
    R.Assign(Command, Call(Command));
    return ReplyOf<TReply>(R);
  }
  std::int64_t LampByte() {
    return Read<TInstrumentStatesReply>("TModuleResourceServer.GetAllInstrumentStates").LampState();
  }
  std::int64_t Status() {
    return Read<TLampStatusReply>("TCtrlDetectionControl.GetLampStatus").Status;
  }
  std::int32_t Reference() {
    return Read<TRefChannelReply>("TCtrlDetectionControl.GetRefChannelValue").Value;
  }
  void Load(const char* Json) { Sim.LoadScenario(nlohmann::json::parse(Json)); }
  TSimOptics& Optics() { return Sim.Model<TSimOptics>(); }

  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimOptics, TheLampWarmsUpIsOnAndBecomesStableLater) {
  // The default lamp has burnt for a while: on and stable.
  EXPECT_EQ(LampByte(), 4);
  EXPECT_EQ(Status(), 6);

  Call("TModuleLamp.SwitchOff");
  EXPECT_EQ(LampByte(), 2);
  EXPECT_EQ(Status(), 0);

  const TClockMs Start = Clock.Now();
  Call("TModuleLamp.SwitchOn", {}, 130);
  // SwitchOn answers once the warm-up is over.
  EXPECT_GE(Clock.Now() - Start, Optics().WarmUpMs);
  EXPECT_EQ(LampByte(), 4);
  EXPECT_EQ(Status(), 2);  // on, not yet stable
  Clock.Advance(Optics().StableAfterMs);
  EXPECT_EQ(Status(), 6);
}

TEST_F(SimOptics, AnAsynchronousSwitchOnShowsTheWarmUp) {
  Load(R"({"lamp": {"state": "off", "state_high_bit": true}})");
  EXPECT_EQ(LampByte(), 0x82);
  const int Id = Sim.CallAsync(TLinkRequest{"TModuleLamp.SwitchOnAsync", {}, 30, {}});
  EXPECT_EQ(LampByte(), 0x83);
  EXPECT_EQ(Status(), 2);
  Sim.WaitForResponse(Id, 130, {});
  EXPECT_EQ(LampByte(), 0x84);
}

TEST_F(SimOptics, ALampThatNeverBecomesStableKeepsItsStatusAtOn) {
  Load(R"({"lamp": {"state": "warming", "never_stable": true}})");
  Clock.Advance(3600000);
  EXPECT_EQ(LampByte(), 4);
  EXPECT_EQ(Status(), 2);
}

TEST_F(SimOptics, TheScenarioLampByteStandsUntilTheLampIsSwitched) {
  Load(R"({"system": {"lamp_state": 133}})");
  EXPECT_EQ(LampByte(), 133);
  Call("TCtrlDetectionControl.SetLamp", {TLinkValue(std::int64_t{2}), TLinkValue(false)});
  EXPECT_EQ(LampByte(), 2);
}

TEST_F(SimOptics, TheReferenceChannelFollowsTheLampTheFilterAndTheIntegrationTime) {
  Load(R"({"lamp": {"noise_percent": 0}, "reference_channel": {"dark_noise": 0, "dark": 2}})");
  auto At = [&](std::int64_t Ex) {
    Call("TCtrlDetectionControl.MoveEXEMToPosition", {TLinkValue(Ex), TLinkValue(std::int64_t{0})});
    return Reference();
  };
  EXPECT_EQ(At(0), 2);  // the dark position
  EXPECT_EQ(At(3), 2 + 30000);
  Call("TCtrlDetectionControl.SetIntTime", {TLinkValue(std::int64_t{30})});
  EXPECT_EQ(Reference(), 65535);  // saturated
  Call("TCtrlDetectionControl.SetIntTime", {TLinkValue(std::int64_t{10})});
  Call("TModuleLamp.SwitchOff");
  EXPECT_EQ(Reference(), 2);
  Call("TCtrlDetectionControl.SetLamp", {TLinkValue(std::int64_t{2}), TLinkValue(true)});
  Clock.Advance(Optics().WarmUpMs / 2);
  EXPECT_NEAR(Reference(), 2 + 30000 * 55 / 100, 30);  // warming: 55 % of its light
  EXPECT_TRUE(
      Call("TCtrlDetectionControl.SetIntTime", {TLinkValue(std::int64_t{0})}).Common.ErrorFlag);
}

TEST_F(SimOptics, ADriftingLampLosesItsLightOnTheClock) {
  Load(R"({"lamp": {"noise_percent": 0, "drift_percent_per_minute": -2},
           "reference_channel": {"dark_noise": 0, "dark": 0}})");
  Call("TCtrlDetectionControl.MoveEXEMToPosition",
       {TLinkValue(std::int64_t{3}), TLinkValue(std::int64_t{0})});
  const std::int32_t First = Reference();
  Clock.Advance(60000);
  EXPECT_NEAR(Reference(), First * 0.98, 30);
}

TEST_F(SimOptics, TheLampExchangeRestartsTheOperatingTimeWithTheNewLampsFigures) {
  const auto Before = Read<TCountersReply>("TModuleResourceServer.GetCounters");
  EXPECT_EQ(Before, (TCountersReply{30120, 5200, 5400}));
  Call("TModuleResourceServer.LampExchange", {}, 130);
  EXPECT_EQ(Read<TCountersReply>("TModuleResourceServer.GetCounters"),
            (TCountersReply{0, 6100, 6300}));
}

TEST_F(SimOptics, ServiceModeIsEnteredAndLeftAndAllowsSingleWheelMoves) {
  auto Move = [&](const char* Command, std::int64_t P) {
    return Call(Command, {TLinkValue(P)}).Common.ErrorFlag;
  };
  EXPECT_TRUE(Move("TCtrlDetectionControl.MoveEXService", 2));
  Call("TCtrlDetectionControl.InitFilterService", {}, 90);
  EXPECT_FALSE(Move("TCtrlDetectionControl.MoveEXService", 2));
  EXPECT_FALSE(Move("TCtrlDetectionControl.MoveEMService", 4));
  EXPECT_TRUE(Move("TCtrlDetectionControl.MoveEMService", 6));
  const auto& D = Sim.Model<TSimDetection>();
  EXPECT_EQ(D.ExPosition, 2);
  EXPECT_EQ(D.EmPosition, 4);
  Call("TCtrlDetectionControl.InitFilter", {}, 90);
  EXPECT_FALSE(D.ServiceMode);
  EXPECT_TRUE(Move("TCtrlDetectionControl.MoveEXService", 2));
}

TEST_F(SimOptics, WheelsSweepInTheirTimeAndAStuckWheelIsGivenUp) {
  auto Sweep = [&] {
    const TClockMs Start = Clock.Now();
    bool Failed = false;
    for (std::int64_t P = 0; P < 6; ++P) {
      Failed |= Call("TCtrlDetectionControl.MoveEXEMToPosition",
                     {TLinkValue(P), TLinkValue(std::int64_t{0})})
                    .Common.ErrorFlag;
    }
    return std::pair{Clock.Now() - Start, Failed};
  };
  // From 0: the first move only settles, the others turn one step each.
  EXPECT_EQ(Sweep(), (std::pair{120.0 + 5 * (180.0 + 120.0), false}));
  Load(R"({"wheels": {"ex_ms_per_position": 600}})");
  EXPECT_EQ(Sweep().first, 6 * (600.0 + 120.0));
  Load(R"({"wheels": {"ex_stuck": true}})");
  // From 5: the wheel would have to turn for every move but the last.
  EXPECT_EQ(Sweep(), (std::pair{5 * 2000.0 + 120.0, true}));
}

TEST_F(SimOptics, ScenarioValuesAreRangeCheckedAndNameTheirField) {
  struct TCase {
    const char* Json;
    const char* Message;
  };
  const TCase Cases[] = {
      {R"({"lamp": {"state": "dim"}})", "lamp.state: unknown lamp state \"dim\""},
      {R"({"lamp": {"warm_up_ms": -1}})", "lamp.warm_up_ms: expected a number from"},
      {R"({"lamp": {"noise_percent": 101}})", "lamp.noise_percent: expected a number from"},
      {R"({"lamp": {"new_intensity_1": -5}})", "lamp.new_intensity_1: expected an integer from"},
      {R"({"lamp": {"colour": 1}})", "lamp.colour: unknown field"},
      {R"({"reference_channel": {"transmission": [0, 1, 2, 3, 4, 1001]}})",
       "reference_channel.transmission: a transmission runs from 0 to 1000"},
      {R"({"reference_channel": {"transmission": [0, 1]}})",
       "reference_channel.transmission: expected 6 values"},
      {R"({"wheels": {"ex_ms_per_position": 0}})", "wheels.ex_ms_per_position: expected a number"},
      {R"({"filters": {"lamp_int_filter_position": 6}})",
       "filters.lamp_int_filter_position: a wheel position runs from 0 to 5"},
      {R"({"system": {"lamp_state": 256}})",
       "system.lamp_state: expected an integer from 0 to 255"},
  };
  for (const auto& C : Cases) {
    TSimInstrument Fresh(Clock, 1);
    ExpectScenarioRefused(Fresh, C.Json, C.Message);
  }
}

TEST_F(SimOptics, EveryExampleScenarioLoads) {
  for (const char* Name : {"lamp-drifting", "lamp-flickering", "lamp-never-stable", "lamp-worn",
                           "filter-wheel-slow", "filter-wheel-stuck", "filters-older-software"}) {
    TSimInstrument Fresh(Clock, 1);
    EXPECT_NO_THROW(Fresh.LoadScenario(
        LoadScenarioFile(std::string(SOLVANE_SOURCE_DIR) + "/data/scenarios/" + Name + ".json")))
        << Name;
  }
}

}  // namespace
}  // namespace solvane::test
