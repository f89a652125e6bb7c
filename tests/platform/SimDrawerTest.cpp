// The simulated drawer: its geometry agrees with the checks' searches, its axes
// stop at their end stops, a light-switch initialisation re-references its axis,
// and the loading state follows the drawer once a move has arrived.

#include "sim/SimDrawer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/jobs/LoadingParameters.h"
#include "sim/SimSystem.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

constexpr std::int64_t X = 0;
constexpr std::int64_t Z = 1;

class SimDrawer : public ::testing::Test {
 protected:
  TLinkReply Call(const std::string& Command, TLinkArgs Args = {}) {
    return Sim.Call(TLinkRequest{"TCtrlDcMotors." + Command, std::move(Args), 30, {}});
  }
  std::int32_t Position(std::int64_t Axis) {
    return Decode<TAxisPositionReply>(Call("GetPosition", {Axis})).Position;
  }
  TLBPortReply Port() { return Decode<TLBPortReply>(Call("GetLBPort")); }
  std::uint8_t LoadingState() {
    return Decode<TInstrumentStatesReply>(
               Sim.Call(TLinkRequest{"TModuleResourceServer.GetAllInstrumentStates", {}, 30, {}}))
        .LoadingState();
  }
  TSimDrawer& Drawer() { return Sim.Model<TSimDrawer>(); }

  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimDrawer, ARoughSearchOfFullLengthFromTheBumperStopsAboveThePlate) {
  // A barrier that never switches: the Z check's rough search runs its whole length.
  Sim.LoadScenario(nlohmann::json::parse(R"({"drawer": {"z_barrier_broken": true}})"));
  Call("InitMotorBumper", {Z});
  for (int Step = 0; Step < 26; ++Step) {  // until more than 50000 increments are travelled
    EXPECT_FALSE(Port().ZOn());
    EXPECT_FALSE(Call("MovePosRelNoVA", {Z, std::int64_t{-2000}, std::int64_t{0}}).Common.ErrorFlag)
        << "step " << Step;
  }
  EXPECT_EQ(Position(Z), TSimDrawer::BumperZ - 52000);
  EXPECT_GT(Position(Z), TSimDrawer::PlateContactZ);
  EXPECT_EQ(LoadingState(), 3) << "the press never came down on the plate";
}

TEST_F(SimDrawer, TheChecksPositionsLieWithinTheTravel) {
  TLoadingTTParameters P;
  P.Init();
  for (const std::int64_t Zp : {P.MaxLBPositionZ, P.FinalPositionZ, P.PressPositionZ}) {
    EXPECT_GE(Zp, TSimDrawer::MinZ);
    EXPECT_LE(Zp, TSimDrawer::BumperZ);
  }
  for (const std::int64_t Xp : {P.UnloadPositionX, P.BarcodePositionX}) {
    EXPECT_GE(Xp, TSimDrawer::MinX);
    EXPECT_LE(Xp, TSimDrawer::BumperX);
  }
  EXPECT_GT(P.PressPositionZ, TSimDrawer::MinZ) << "the press position is reached, not forced";
}

TEST_F(SimDrawer, AMovePastAnEndStopIsRefusedAndTheAxisStays) {
  const std::int32_t Before = Position(Z);
  const TLinkReply Down =
      Call("MovePosAbsNoVA", {Z, std::int64_t{TSimDrawer::MinZ - 1000}, std::int64_t{0}});
  EXPECT_TRUE(Down.Common.ErrorFlag);
  EXPECT_THAT(Down.Common.ErrorText, HasSubstr("end stops"));
  const TLinkReply Out = Call("MovePosRelNoVA", {X, std::int64_t{2000000000}, std::int64_t{0}});
  EXPECT_TRUE(Out.Common.ErrorFlag);
  EXPECT_THROW(Call("MovePosRelNoVA", {X, std::int64_t{1} << 40, std::int64_t{0}}), ECommandError);
  EXPECT_EQ(Position(Z), Before);
  EXPECT_EQ(Position(X), TSimDrawer::NominalLBX);
}

TEST_F(SimDrawer, ABrokenBarrierNeverSwitchesAndItsInitialisationFails) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"drawer": {"x_barrier_broken": true}})"));
  const TLinkReply Init = Call("InitMotorLightswitch", {X});
  EXPECT_TRUE(Init.Common.ErrorFlag);
  EXPECT_THAT(Init.Common.ErrorText, HasSubstr("light switch of axis X"));
  EXPECT_FALSE(Port().XOn());
  EXPECT_FALSE(Call("InitMotorLightswitch", {Z}).Common.ErrorFlag);
}

TEST_F(SimDrawer, ALightSwitchInitialisationReReferencesTheWholeAxis) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"drawer": {"z_jitter": 0}})"));
  Drawer().TurnZScrew(300);
  Call("InitMotorBumper", {Z});
  EXPECT_EQ(Position(Z), TSimDrawer::BumperZ);
  // Measured from the bumper, the barrier has moved up by the screw's turn.
  Call("MovePosAbsNoVA", {Z, std::int64_t{30000 + 12 + 300 - 1}, std::int64_t{0}});
  EXPECT_TRUE(Port().ZOn());
  Call("MovePosAbsNoVA", {Z, std::int64_t{30000 + 12 + 300}, std::int64_t{0}});
  EXPECT_FALSE(Port().ZOn());

  // After the light-switch run the barrier reads its nominal point, and the bumper
  // lies that much nearer.
  Call("InitMotorLightswitch", {Z});
  EXPECT_EQ(Position(Z), TSimDrawer::NominalLBZ);
  Call("InitMotorBumper", {Z});
  Call("InitMotorLightswitch", {Z});
  EXPECT_FALSE(Call("MovePosAbsNoVA", {Z, std::int64_t{TSimDrawer::BumperZ - 312}, std::int64_t{0}})
                   .Common.ErrorFlag);
  EXPECT_TRUE(Call("MovePosAbsNoVA", {Z, std::int64_t{TSimDrawer::BumperZ - 311}, std::int64_t{0}})
                  .Common.ErrorFlag);

  // Screws turn only as far as their thread goes.
  Drawer().TurnXScrew(1000000);
  EXPECT_EQ(Drawer().XBarrierOffset, TSimDrawer::XScrewRange);
}

TEST_F(SimDrawer, TheLoadingStateChangesWhenAMoveArrivesNotWhenItStarts) {
  EXPECT_EQ(LoadingState(), 3);
  const int Id = Sim.CallAsync(TLinkRequest{"TCtrlDcMotors.MovePosAbsNoVAAsync",
                                            {X, std::int64_t{TSimDrawer::UnloadX}, std::int64_t{0}},
                                            0,
                                            {}});
  EXPECT_EQ(LoadingState(), 3) << "still loaded while the drawer travels";
  Clock.Advance(TSimDrawer::UnloadX / TSimDrawer::SpeedX / 2);
  EXPECT_EQ(LoadingState(), 3);
  Sim.WaitForResponse(Id, 30, {});
  EXPECT_EQ(LoadingState(), 4);

  // A state a scenario sets holds until the drawer next arrives somewhere.
  Sim.LoadScenario(nlohmann::json::parse(R"({"system": {"loading_state": 1}})"));
  EXPECT_EQ(LoadingState(), 1);
  Call("MovePosAbsNoVA", {X, std::int64_t{0}, std::int64_t{0}});
  EXPECT_EQ(LoadingState(), 3);
}

}  // namespace
}  // namespace solvane::test
