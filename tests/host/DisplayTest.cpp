#include "host/Display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The panel of a failed run, drawn into a string on a terminal of 80x24.
std::string FailedPanel() {
  std::ostringstream Out;
  host::TDisplay Display(Out, true, 50, "Check", nullptr, [] { return host::TTerminalSize{}; });
  Display.Value("FailedValue1", TVariant(std::string("1180")));
  engine::TRunOutcome Failed;
  Failed.Outcome = engine::TOutcome::Failed;
  Failed.DurationMs = 2500;
  Failed.FailedValues = {{1, "Bias value", "1180"}};
  Display.Ending({Failed, ""});
  return Out.str();
}

TEST(Display, NoColorLeavesTheColoursOut) {
  EXPECT_THAT(FailedPanel(), HasSubstr("\033[31m"));
  setenv("NO_COLOR", "1", 1);
  const std::string Plain = FailedPanel();
  unsetenv("NO_COLOR");
  EXPECT_THAT(Plain, Not(HasSubstr("\033[3")));
  EXPECT_THAT(Plain,
              HasSubstr("== FAILED (exit 1)\n   failed: Bias value = 1180\n   duration: 2.5 s"));
}

TEST(Display, TheTraceLevelCanBeLoweredWhileRunning) {
  std::ostringstream Out;
  host::TDisplay Display(Out, true, 75, "Check", nullptr, [] { return host::TTerminalSize{}; });
  Display.Trace(50, "a value");
  const auto Latest = [&Out] { return Out.str().substr(Out.str().rfind("\033[2J")); };
  EXPECT_THAT(Latest(), Not(HasSubstr("a value")));
  Display.TraceLevel(50);
  EXPECT_THAT(Latest(), HasSubstr("trace 50: a value"));
}

}  // namespace
}  // namespace solvane::test
