// Feeds arbitrary bytes to the visit-plan reader twice: as the text of a plan
// file (--plan, a catalogue's plan) and as the body a page posts to /api/visit,
// through the station's body limits. A plan is taken or refused with a plan
// error, nothing else.

#include "engine/VisitPlan.h"
#include "server/RequestLimits.h"
#include "server/Station.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace solvane;

void AsPlanFile(const std::string& Text) {
  try {
    engine::ParseVisitPlanText(Text);
  } catch (const engine::EPlanError&) {
  }
}

// What /api/visit does with a body that passed the front door's limits.
void AsPageBody(const std::string& Text) {
  if (!server::NestsWithin(Text, server::MaxJsonDepth)) {
    return;
  }
  const auto Body = server::TJson::parse(Text, nullptr, /*allow_exceptions=*/false);
  const auto Plan = Body.is_object() ? Body.find("plan") : Body.end();
  if (Plan == Body.end() || !Plan->is_object()) {
    return;
  }
  try {
    server::PlanFromPage(*Plan);
  } catch (const engine::EPlanError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text = fuzz::Text(Data, Size);
  AsPlanFile(Text);
  AsPageBody(Text);
  return 0;
}
