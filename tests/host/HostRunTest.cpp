// Whole runs of the solvane program on the simulated instrument.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(HostRun, PowerSupplyPassesOnTheDefaultInstrument) {
  const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "50"});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  ASSERT_FALSE(Run.Record.empty());
  EXPECT_EQ(Run.Record.front()["event"], "start");
  EXPECT_EQ(Run.Record.front()["number"], 1101);
  EXPECT_EQ(Run.Events("command").at(0)["name"], "TCtrlBlockThermoCycler.GetInternalState");
  EXPECT_EQ(Run.Events("command").at(0)["args"], nlohmann::json::parse("[30]"));
  EXPECT_EQ(Run.Notifications().size(), 5u);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

}  // namespace
}  // namespace solvane::test
