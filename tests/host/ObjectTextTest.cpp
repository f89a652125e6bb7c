// Whole objects as the host shows them.

#include "engine/ObjectText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/FilterEditor.h"
#include "platform/instrument/Response.h"
#include "platform/jobs/Filters.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TOrbFilters TwoWheels() {
  TOrbFilters F;
  F.FilterSetName = "standard";
  TOrbExFilter Dark;
  TOrbExFilter Blue;
  Blue.Position = 1;
  Blue.WaveLength = 470;
  Blue.BandWidth = 20;
  F.SetExFilter(0, Dark);
  F.SetExFilter(1, Blue);
  TOrbEmFilter Green;
  Green.Position = 1;
  Green.WaveLength = 520;
  Green.BandWidth = 15;
  F.SetEmFilter(0, Green);
  return F;
}

TEST(ObjectText, AFilterSetShowsOneLinePerWheelPosition) {
  const auto Expected =
      ElementsAre("filter set standard", "excitation 0: dark", "excitation 1: 470 nm, band 20 nm",
                  "emission 1: 520 nm, band 15 nm");
  EXPECT_THAT(engine::ObjectLines(TwoWheels()), Expected);
  // The same when a response refers to it.
  const TResponseObject Referring(std::make_shared<TOrbFilters>(TwoWheels()));
  EXPECT_THAT(engine::ObjectLines(Referring), Expected);
}

// A page lays out a filter set from its fields, whether the check showed the set
// itself or a response that refers to it; nothing else carries one.
TEST(ObjectText, TheFilterSetAnObjectCarriesIsFoundWhereverItIs) {
  const TResponseObject Referring(std::make_shared<TOrbFilters>(TwoWheels()));
  TResponseObject Plain;
  Plain.Assign("TCtrlDcMotors.GetLBPort", TLinkReply().Set("Port", std::int64_t{3}));
  const TResponseObject Empty;
  const TOrbFilters Set = TwoWheels();
  const nlohmann::json Fields = engine::FilterSetFields(TwoWheels());
  for (const TObject* Carrying :
       {static_cast<const TObject*>(&Referring), static_cast<const TObject*>(&Set)}) {
    const auto Found = engine::CarriedFilterSet(*Carrying);
    ASSERT_TRUE(Found.has_value());
    EXPECT_EQ(engine::FilterSetFields(*Found), Fields);
  }
  EXPECT_EQ(Fields["ex"][1]["waveLength"], 470);
  EXPECT_EQ(Fields["em"][0]["bandWidth"], 15);
  EXPECT_FALSE(engine::CarriedFilterSet(Plain).has_value());
  EXPECT_FALSE(engine::CarriedFilterSet(Empty).has_value());
  EXPECT_FALSE(engine::CarriedFilterSet(TOrbFilter()).has_value());
}

TEST(ObjectText, AnyOtherResponseShowsItsFields) {
  TResponseObject R;
  R.Assign("TCtrlDcMotors.GetLBPort", TLinkReply().Set("Port", std::int64_t{3}));
  EXPECT_THAT(engine::ObjectLines(R),
              ElementsAre("response of TCtrlDcMotors.GetLBPort", "Port = 3"));
  EXPECT_THAT(engine::ObjectLines(TOrbFilter()), ElementsAre("TOrbFilter"));
}

}  // namespace
}  // namespace solvane::test
