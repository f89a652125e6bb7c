#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Instrument.h"
#include "platform/jobs/Clock.h"
#include "sim/SimDrawer.h"
#include "tests/support/ViewedCommands.h"

namespace solvane::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const Doc = R"({"checks": [
  {"class": "B.TB", "number": 1206, "title": "LEDs", "instrument": ["leds", "door"]},
  {"class": "A.TA", "number": 1101, "title": "Supply"},
  {"class": "C.TC", "number": 2211, "title": "Bias"}]})";

TEST(Catalogue, ListsNamesInCheckNumberOrderWithUnknownNamesLast) {
  const TCatalogue C = TCatalogue::Parse(Doc, "test");
  EXPECT_THAT(C.InNumberOrder({"X.TX", "C.TC", "B.TB", "Y.TY", "A.TA"}),
              ElementsAre("A.TA", "B.TB", "C.TC", "X.TX", "Y.TY"));
}

TEST(Catalogue, TheInstrumentPartsAreKnownOnes) {
  const TCatalogue C = TCatalogue::Parse(Doc, "test");
  EXPECT_THAT(C.Find("B.TB")->Instrument, ElementsAre("leds", "door"));
  try {
    TCatalogue::Parse(R"({"checks": [{"class": "B.TB", "number": 1, "title": "t",
                                       "instrument": ["leds", "smell"]}]})",
                      "test");
    ADD_FAILURE() << "an unknown part was accepted";
  } catch (const std::runtime_error& E) {
    EXPECT_THAT(E.what(), HasSubstr("no instrument part \"smell\""));
  }
}

TEST(InstrumentView, DescribesThePartsAsTheEngineerWouldSeeThem) {
  TVirtualClock Clock;
  TSimInstrument Sim(Clock);
  auto& Drawer = Sim.Model<TSimDrawer>();
  Drawer.LedColors = {2, 1};
  Drawer.Magnet = 0;
  Drawer.DoorSwitch = 0;
  Drawer.PlateBarcode = "ABC";
  EXPECT_EQ(DescribeInstrument(LookAt(Sim), {"leds", "magnet", "door", "plate", "lamp"}),
            "LEDs red / green | magnet unlocked | door open | plate ABC | lamp On");
  Drawer.RemovePlate();
  EXPECT_EQ(DescribeInstrument(LookAt(Sim), {"plate"}), "no plate");
}

// A redraw shows each part as the last command left it, not as the
// instrument's states were last read.
TEST(InstrumentView, EveryPartFollowsTheCommandsThatChangeIt) {
  for (const auto& Row : test::ViewedCommands()) {
    TVirtualClock Clock(true);
    TEmbeddedInstrument Instrument(Clock, std::nullopt, std::nullopt);
    test::SendViewed(Instrument.Link(), Row);
    EXPECT_EQ(DescribeInstrument(Instrument.Look(), {Row.Part}), Row.Shown) << test::RowName(Row);
  }
}

// What crosses a link to another process comes back as it was.
TEST(InstrumentView, ALookSurvivesItsJsonForm) {
  TVirtualClock Clock;
  TSimInstrument Sim(Clock);
  const TInstrumentLook Look = LookAt(Sim);
  EXPECT_EQ(LookFromJson(LookToJson(Look)), Look);
  EXPECT_EQ(Look.Parts.size(), 8u);
  EXPECT_THROW(LookFromJson(nlohmann::json{{"parts", 3}}), EHostError);
  EXPECT_EQ(LookFromJson(nlohmann::json::object()), TInstrumentLook{})
      << "a real one may show nothing";
}

}  // namespace
}  // namespace solvane::engine
