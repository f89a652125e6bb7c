// Feeds arbitrary bytes to the simulated instrument as a scenario file: the
// reader either takes it or refuses it with a scenario error that names what is
// wrong; nothing else may escape, crash or hang.

#include <nlohmann/json.hpp>

#include "platform/jobs/Clock.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimInstrument.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const nlohmann::json Scenario =
      nlohmann::json::parse(solvane::fuzz::Text(Data, Size), nullptr, false);
  if (Scenario.is_discarded()) {
    return 0;  // not JSON: the file reader refuses it before the instrument sees it
  }
  solvane::TVirtualClock Clock;
  solvane::TSimInstrument Sim(Clock, 1);
  try {
    Sim.LoadScenario(Scenario);
  } catch (const solvane::EScenarioError&) {
  }
  return 0;
}
