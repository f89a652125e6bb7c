// Feeds arbitrary bytes to the simulated instrument as a scenario file: the
// reader either takes it or refuses it with a scenario error that names what is
// wrong. What it takes, the simulator then runs: a few commands of each model
// against the loaded state, each answering, failing as a command fails or timing
// out. Nothing else may escape, crash or hang.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/instrument/Link.h"
#include "platform/jobs/Clock.h"
#include "sim/Scenario.h"
#include "sim/SimInstrument.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using solvane::TLinkArgs;

TLinkArgs Ints(std::initializer_list<std::int64_t> Values) {
  TLinkArgs Args;
  for (const std::int64_t V : Values) {
    Args.emplace_back(V);
  }
  return Args;
}

// Commands that read what a scenario sets and move what it places, in an order a
// check might send them.
std::vector<std::pair<std::string, TLinkArgs>> Commands() {
  return {
      {"TCtrlBlockThermoCycler.GetInternalState", {}},
      {"TCtrlBlockThermoCycler.GetCoverTemp", {}},
      {"TCtrlBlockThermoCycler.ThermoBlockOn", Ints({4400, 9500, 10, 3, 0})},
      {"TModuleResourceServer.GetAllInstrumentStates", {}},
      {"TCtrlRawdataReduction.MeasureDarkValuesAsync", {}},
      {"TCtrlDcMotors.GetSwitchState", Ints({1})},
      {"TCtrlDcMotors.InitMotorBumper", Ints({1})},
      {"TCtrlDcMotors.GetLBPort", {}},
      {"TCtrlDcMotors.InitMotorLightswitch", Ints({1})},
      {"TCtrlDcMotors.InitMotorLightswitch", Ints({0})},
      {"TCtrlDcMotors.StatusDetectionMWP", {}},
      {"TCtrlDetectionControl.InitFilterService", {}},
      {"TCtrlDetectionControl.MoveEXEMToPosition", Ints({5, 5})},
      {"TCtrlDetectionControl.GetLampStatus", {}},
      {"TCtrlDetectionControl.GetRefChannelValue", {}},
      {"TModuleResourceServer.GetFilters", {}},
      {"TModuleScanner.EnterTestMode", {}},
      {"TCtrlDcMotors.MovePosAbsNoVA", Ints({0, 21000, 0})},
      {"TModuleScanner.TestRead", Ints({2})},
      {"TModuleDataServer.InquireAcquisitionBuffer", {}},
      {"TOrbInstrumentAccess.SendCommand",
       {std::int64_t{1101}, std::string("1\n"), std::int64_t{1}}},
      {"TOrbInstrumentAccess.ReadDataBlock", Ints({51, 0})},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const nlohmann::json Scenario =
      nlohmann::json::parse(solvane::fuzz::Text(Data, Size), nullptr, false);
  if (Scenario.is_discarded()) {
    return 0;  // not JSON: the file reader refuses it before the instrument sees it
  }
  // Virtual time that jumps to each answer: long ramps and stuck wheels cost nothing.
  solvane::TVirtualClock Clock(true);
  solvane::TSimInstrument Sim(Clock, 1);
  try {
    Sim.LoadScenario(Scenario);
  } catch (const solvane::EScenarioError&) {
    return 0;
  }
  for (const auto& [Command, Args] : Commands()) {
    try {
      Sim.Call(solvane::TLinkRequest{Command, Args, 30, {}});
    } catch (const solvane::ECommandError&) {
      // A raised fault or a time-out: how a command fails.
    }
  }
  return 0;
}
