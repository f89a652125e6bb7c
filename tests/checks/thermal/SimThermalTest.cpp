// The simulated block thermocycler controller: block ramps, heat sinks, cover
// and fans follow the clock; scenario keys set their state.

#include "sim/SimThermal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/SimSystem.h"
#include "tests/support/LinkRequests.h"
#include "tests/support/ScenarioRefusal.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

class SimThermal : public ::testing::Test {
 protected:
  TLinkReply Call(const std::string& Command, TLinkArgs Args = {}) {
    return Sim.Call(TLinkRequest{Command, std::move(Args), 60, {}});
  }
  // Ramps the block and returns how long the answer took, in clock ms.
  TClockMs Ramp(std::int64_t Rate, std::int64_t Target, bool* Failed = nullptr) {
    const TClockMs Start = Clock.Now();
    const TLinkReply R =
        Call("TCtrlBlockThermoCycler.ThermoBlockOn", Ints({Rate, Target, 10, 3, 0}));
    if (Failed != nullptr) {
      *Failed = R.Common.ErrorFlag;
    }
    return Clock.Now() - Start;
  }
  TInternalStateReply State() {
    return Decode<TInternalStateReply>(Call("TCtrlBlockThermoCycler.GetInternalState"));
  }
  TSimThermal& Thermal() { return Sim.Model<TSimThermal>(); }

  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimThermal, TheBlockRampsAtTheCommandedRateAndHoldsItsTarget) {
  EXPECT_NEAR(static_cast<double>(State().BlockTemp), 2510, 15);
  // 16.9 °C at 4.4 °C/s, 53 °C at 4.4 °C/s, 53 °C at 1.5 °C/s.
  EXPECT_NEAR(Ramp(4400, 4200), 1690.0 * 10000 / 4400, 1e-6);
  EXPECT_NEAR(static_cast<double>(State().BlockTemp), 4200, 15);
  EXPECT_NEAR(Ramp(4400, 9500), 5300.0 * 10000 / 4400, 1e-6);
  Clock.Advance(60000);
  EXPECT_NEAR(static_cast<double>(State().BlockTemp), 9500, 15);
  EXPECT_NEAR(static_cast<double>(State().MonitorTemp2), 9500 - 12, 15);
  EXPECT_NEAR(Ramp(1500, 4200), 5300.0 * 10000 / 1500, 1e-6);
  EXPECT_DOUBLE_EQ(Ramp(1500, 4200), 0);  // already there

  // Halfway through a ramp the block is halfway.
  Sim.Call(TLinkRequest{"TCtrlBlockThermoCycler.ThermoBlockOff", {}, 30, {}});
  EXPECT_TRUE(!Thermal().BlockOn());
  Clock.Advance(150000);  // one time constant toward ambient
  EXPECT_NEAR(Thermal().BlockTemperature(), 2510 + (4200 - 2510) / std::exp(1.0), 5);
}

TEST_F(SimThermal, ABlockThatCannotKeepUpOrDoesNotMoveIsGivenUpWithAnError) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"thermal": {"max_heating_rate": 1000}})"));
  bool Failed = false;
  // Planned: 1690 / 4.4 °C/s = 3.8 s; the block needs 16.9 s, within 3.8 + 15 s.
  EXPECT_NEAR(Ramp(4400, 4200, &Failed), 16900, 1e-6);
  EXPECT_FALSE(Failed);
  // 53 °C: planned 12.0 s, needs 53 s: given up after 27.0 s, the block still climbing.
  EXPECT_NEAR(Ramp(4400, 9500, &Failed), 5300.0 * 10000 / 4400 + 15000, 1e-6);
  EXPECT_TRUE(Failed);
  EXPECT_LT(Thermal().BlockTemperature(), 9500);
  EXPECT_GT(Thermal().BlockTemperature(), 4200);

  TVirtualClock OtherClock{true};
  TSimInstrument Stuck(OtherClock, 1);
  Stuck.LoadScenario(nlohmann::json::parse(R"({"thermal": {"block_stuck_at": 3000}})"));
  const TLinkReply R = Stuck.Call(
      TLinkRequest{"TCtrlBlockThermoCycler.ThermoBlockOn", Ints({4400, 4200, 10, 3, 0}), 60, {}});
  EXPECT_TRUE(R.Common.ErrorFlag);
  EXPECT_THAT(R.Common.ErrorText, HasSubstr("did not reach 4200"));
  EXPECT_DOUBLE_EQ(Stuck.Model<TSimThermal>().BlockTemperature(), 3000);
}

TEST_F(SimThermal, HeatSinksWarmWhileTheBlockWorksAndCoolWhenItRests) {
  const double Rest = Thermal().HeatsinkTemperature(0);
  EXPECT_DOUBLE_EQ(Rest, 2620);
  Ramp(4400, 9500);
  Ramp(1500, 4200);
  EXPECT_GT(Thermal().HeatsinkTemperature(0), Rest + 300);
  EXPECT_GT(Thermal().HeatsinkTemperature(2), 3050 + 50);
  Call("TCtrlBlockThermoCycler.ThermoBlockOff");
  Clock.Advance(30 * 60000);
  EXPECT_NEAR(Thermal().HeatsinkTemperature(0), Rest, 1);

  // Fan 1 off: the heat sinks settle 4 °C warmer.
  EXPECT_FALSE(Call("TCtrlBlockThermoCycler.SetFan", Ints({1, 0})).Common.ErrorFlag);
  Clock.Advance(30 * 60000);
  EXPECT_NEAR(Thermal().HeatsinkTemperature(1), 2610 + 400, 1);
  EXPECT_TRUE(Call("TCtrlBlockThermoCycler.SetFan", Ints({2, 1})).Common.ErrorFlag);
  EXPECT_TRUE(Call("TCtrlBlockThermoCycler.SetFan", Ints({0, 3})).Common.ErrorFlag);
}

TEST_F(SimThermal, TheCoverHeatsToItsSetPointAndCoolsSlowlyWhenSwitchedOff) {
  const TClockMs Since = Clock.Now();
  const int On =
      Sim.CallAsync(TLinkRequest{"TModuleBlockThermoCycler.CoverHeaterOnAsync", {}, 0, {}});
  Sim.WaitForResponse(On, 30, {});
  Clock.Advance(60000);
  EXPECT_NEAR(Thermal().CoverTemperature(), 2510 + 0.07 * (Clock.Now() - Since), 1e-6);
  Clock.Advance(10 * 60000);
  const auto Reading =
      Decode<TCoverTempReply>(Call("TCtrlBlockThermoCycler.GetCoverTemp")).CoverTemp;
  EXPECT_NEAR(static_cast<double>(Reading), 10500, 15);
  Sim.CallAsync(TLinkRequest{"TModuleBlockThermoCycler.CoverHeaterOffAsync", {}, 0, {}});
  Clock.Advance(60000);
  EXPECT_LT(Thermal().CoverTemperature(), 10500 - 1000);
  EXPECT_GT(Thermal().CoverTemperature(), 10500 - 2000);
}

TEST_F(SimThermal, ScenarioKeysSetTheStateAndNameTheirFieldOnErrors) {
  Sim.LoadScenario(nlohmann::json::parse(R"({
    "thermal": {"ambient": 2000, "monitor1_offset": 900, "block_type": 4, "sensor_noise": 0,
                "heatsink_pcb": 4100},
    "cover": {"temperature": 6000, "sensor_offset": -100},
    "fans": {"fan0": 2}})"));
  EXPECT_EQ(State().BlockTemp, 2000);
  EXPECT_EQ(State().MonitorTemp1, 2900);
  EXPECT_NEAR(static_cast<double>(State().CoverTemp), 5900, 5);  // cooling slowly
  EXPECT_EQ(State().HeatsinkPCBTemp, 4100 - 300);
  EXPECT_EQ(Decode<TCounterReply>(Call("TCtrlBlockThermoCycler.GetCounter", Ints({6}))).Count, 4);
  EXPECT_EQ(Decode<TInstrumentStatesReply>(Call("TModuleResourceServer.GetAllInstrumentStates"))
                .BlockType(),
            4);

  const std::pair<const char*, const char*> Bad[] = {
      {R"({"thermal": {"max_cooling_rate": 0}})",
       "thermal.max_cooling_rate: expected an integer from 1 to 100000, found 0"},
      {R"({"thermal": {"block_type": 300}})",
       "thermal.block_type: expected an integer from 0 to 255, found 300"},
      {R"({"thermal": {"block": 9223372036854775807}})",
       "thermal.block: expected an integer from -2147483648 to 2147483647"},
      {R"({"thermal": {"ambient": 18446744073709551615}})",
       "thermal.ambient: the integer is too large"},
      {R"({"cover": {"setpoint": -9223372036854775808}})",
       "cover.setpoint: expected an integer from"},
      {R"({"power": {"supply_mv": [5000, 24000, 24000, 24000, 9223372036854775807]}})",
       "power.supply_mv[4]: expected an integer from -2147483648 to 2147483647"},
      {R"({"thermal": {"sensor_noise": 1e300}})",
       "thermal.sensor_noise: expected a number from 0 to 1000"},
      {R"({"thermal": {"block": "warm"}})", "thermal.block: expected an integer"},
      {R"({"cover": {"heater_defective": 1}})", "cover.heater_defective: expected true or false"},
      {R"({"fans": {"fan1": 3}})", "fans.fan1: expected 0 (off), 1 (slow) or 2 (fast)"},
      {R"({"fans": {"fan2": 1}})", "fans.fan2: unknown field"},
  };
  for (const auto& [Json, Message] : Bad) {
    TSimInstrument Fresh(Clock, 1);
    ExpectScenarioRefused(Fresh, Json, Message);
  }
}

TEST_F(SimThermal, ADefectiveCoverHeaterLeavesTheCoverCold) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"cover": {"heater_defective": true}})"));
  Sim.CallAsync(TLinkRequest{"TModuleBlockThermoCycler.CoverHeaterOnAsync", {}, 0, {}});
  Clock.Advance(5 * 60000);
  EXPECT_NEAR(Thermal().CoverTemperature(), 2510, 1);
  EXPECT_TRUE(Thermal().CoverHeaterOn());
}

TEST_F(SimThermal, SystemDataComesAsANumberFirst) {
  auto SystemData = [&](std::int64_t Item) {
    return Decode<TSystemDataReply>(
        Call("TModuleDataServer.GetInstrumentSystemData", Ints({Item})));
  };
  EXPECT_EQ(SystemData(1), (TSystemDataReply{150, "1.5.0"}));
  EXPECT_EQ(SystemData(2), (TSystemDataReply{271100, "2711"}));
  // A number beyond what the field carries is no number.
  Sim.LoadScenario(nlohmann::json::parse(R"({"system": {"software_version": "1e400"}})"));
  EXPECT_EQ(SystemData(1), (TSystemDataReply{0, "1e400"}));
  Sim.LoadScenario(nlohmann::json::parse(R"({"system": {"software_version": "1.5.0"}})"));

  Sim.LoadScenario(nlohmann::json::parse(R"({"system": {"system_state": 2}})"));
  const auto States =
      Decode<TInstrumentStatesReply>(Call("TModuleResourceServer.GetAllInstrumentStates"));
  EXPECT_EQ(States.SystemState(), 2);
  EXPECT_EQ(States.SerialNumber, "2711");
}

}  // namespace
}  // namespace solvane::test
