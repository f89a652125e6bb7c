// Whole runs of the camera checks through the solvane program on the simulated
// instrument, healthy and failing, with the clock sped up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

THostRun RunCheck(const std::string& Class, const std::string& Scenario) {
  return RunHost({"run", Class, "--time-scale", "max", "--scenario",
                  SourcePath("data/scenarios/" + Scenario)});
}

std::vector<std::string> Traces(const THostRun& Run, int Level) {
  std::vector<std::string> Out;
  for (const auto& E : Run.Events("trace")) {
    if (E["level"] == Level) {
      Out.push_back(E["text"].get<std::string>());
    }
  }
  return Out;
}

TEST(CameraRun, TheDarkFilterBlocksTheLightOrLeaks) {
  const auto Healthy = RunCheck("Checkfilterdarkposition.TCheckFilterDarkPosition", "healthy.json");
  EXPECT_EQ(Healthy.Exit, 0) << Healthy.Output;
  EXPECT_THAT(Healthy.Notifications(), ElementsAre("OutputValue1=0", "OutputValue2=2"));

  const auto Leaking =
      RunCheck("Checkfilterdarkposition.TCheckFilterDarkPosition", "dark-filter-leaks.json");
  EXPECT_EQ(Leaking.Exit, 1) << Leaking.Output;
  EXPECT_THAT(Leaking.Notifications(), ElementsAre("OutputValue1=0", "FailedValue2=9"));
  EXPECT_THAT(Traces(Leaking, 100), ElementsAre("Reference value of dark filter not in range."));
}

TEST(CameraRun, HotPixelsAreCountedWithThePressDownAndTheDrawerReleased) {
  const auto Healthy = RunCheck("Checkhotpixels.TCheckHotPixels", "camera-ready.json");
  EXPECT_EQ(Healthy.Exit, 0) << Healthy.Output;
  EXPECT_THAT(Healthy.Notifications(), ElementsAre("OutputValue1=42"));
  EXPECT_EQ(Healthy.Events("command").back()["name"], "TModuleLoading.ReleaseAsync");

  const auto Many = RunCheck("Checkhotpixels.TCheckHotPixels", "hot-pixels-many.json");
  EXPECT_EQ(Many.Exit, 1) << Many.Output;
  EXPECT_THAT(Many.Notifications(), ElementsAre("FailedValue1=237"));

  const auto Plate = RunCheck("Checkhotpixels.TCheckHotPixels", "healthy.json");
  EXPECT_EQ(Plate.Exit, 1) << Plate.Output;
  EXPECT_THAT(Plate.Notifications(), IsEmpty());
  EXPECT_THAT(Plate.Output, HasSubstr("Please remove the plate and restart the check"));
}

TEST(CameraRun, CoverMarkersAreFoundOrOneIsMissing) {
  const auto Healthy = RunCheck("Checkcovermarker.TCheckCoverMarker", "camera-ready.json");
  EXPECT_EQ(Healthy.Exit, 0) << Healthy.Output;
  EXPECT_THAT(Healthy.Notifications(),
              ElementsAre("OutputValue1=155 / 968", "OutputValue2=1199 / 71"));

  const auto Missing = RunCheck("Checkcovermarker.TCheckCoverMarker", "cover-marker-missing.json");
  EXPECT_EQ(Missing.Exit, 1) << Missing.Output;
  EXPECT_THAT(Missing.Notifications(), ElementsAre("OutputValue1=155 / 968", "FailedValue2=0 / 0"));
  EXPECT_THAT(Traces(Missing, 100), Contains("Check cover marker test aborted"));
}

TEST(CameraRun, ReadoutNoiseOverTheWellsOfTheBlock) {
  const auto Healthy = RunCheck("Measurenoise.TMeasureNoise", "camera-ready.json");
  EXPECT_EQ(Healthy.Exit, 0) << Healthy.Output;
  const auto Values = Healthy.Notifications();
  EXPECT_THAT(Values, Contains("ProgressStep=100"));
  EXPECT_EQ(Values.back().rfind("OutputValue3=8.", 0), 0u) << Values.back();
  EXPECT_EQ(Healthy.Events("command").size(), 1u + 3u + 25u * 3u);  // a 96-well block

  const auto Noisy = RunCheck("Measurenoise.TMeasureNoise", "noisy-well.json");
  EXPECT_EQ(Noisy.Exit, 1) << Noisy.Output;
  EXPECT_THAT(Noisy.Notifications(), Contains("OutputValue1=17"));
  ASSERT_EQ(Traces(Noisy, 50).size(), 1u);
  EXPECT_THAT(Traces(Noisy, 50).front(), HasSubstr("Failed Value Sample Index: 17CurStdDev: "));
}

TEST(CameraRun, AnUndefinedBlockTypeFailsTheNoiseCheck) {
  const std::filesystem::path File =
      std::filesystem::temp_directory_path() / "solvane-undefined-block.json";
  std::ofstream(File) << R"({"drawer": {"plate": false}, "thermal": {"block_type": 0}})";
  const auto Run = RunHost(
      {"run", "Measurenoise.TMeasureNoise", "--time-scale", "max", "--scenario", File.string()});
  std::filesystem::remove(File);
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Traces(Run, 100), Contains("No wells to analyse: the block type is undefined."));
}

TEST(CameraRun, FlatFieldParametersMatchOrOneIsWrong) {
  const auto Healthy = RunCheck("Readflatfieldparameter.TReadFlatFieldParameter", "healthy.json");
  EXPECT_EQ(Healthy.Exit, 0) << Healthy.Output;
  EXPECT_THAT(Healthy.Notifications(), ElementsAre("OutputValue1=Type 2 (VT730 II)"));
  EXPECT_THAT(Traces(Healthy, 75), ::testing::IsEmpty()) << "no parameter is left at its default";
  // Older software expects the basic table, which its filters hold.
  const auto Older =
      RunCheck("Readflatfieldparameter.TReadFlatFieldParameter", "filters-older-software.json");
  EXPECT_EQ(Older.Exit, 0) << Older.Output;
  EXPECT_THAT(Traces(Older, 75), ::testing::IsEmpty());

  const auto Wrong =
      RunCheck("Readflatfieldparameter.TReadFlatFieldParameter", "flat-field-wrong.json");
  EXPECT_EQ(Wrong.Exit, 1) << Wrong.Output;
  EXPECT_THAT(Traces(Wrong, 100),
              ElementsAre("EmFlatfieldParam66 failed, measured 999 but should be 1008"));
}

std::vector<std::string> Lines(const THostRun& Run) {
  std::vector<std::string> Out;
  for (const auto& V : Run.Notifications()) {
    if (V.find("Value") != std::string::npos) {
      Out.push_back(V);
    }
  }
  return Out;
}

TEST(CameraRun, TheCompositeShowsALinePerSubCheck) {
  const auto Healthy =
      RunCheck("Checkcameraandfilters.TCheckCameraAndFilters", "camera-ready.json");
  EXPECT_EQ(Healthy.Exit, 0) << Healthy.Output;
  EXPECT_THAT(Lines(Healthy),
              ElementsAre("OutputValue1=Passed", "OutputValue2=Passed", "OutputValue3=Passed",
                          "OutputValue4=Passed", "OutputValue5=Passed"));
  EXPECT_THAT(Traces(Healthy, 50), Contains("Number of Hot Pixels=42"));
  EXPECT_THAT(Healthy.Events("done"), ::testing::SizeIs(1));

  const auto Noisy = RunCheck("Checkcameraandfilters.TCheckCameraAndFilters", "noisy-well.json");
  EXPECT_EQ(Noisy.Exit, 1) << Noisy.Output;
  EXPECT_THAT(Lines(Noisy),
              ElementsAre("OutputValue1=Passed", "OutputValue2=Passed", "OutputValue3=Passed",
                          "OutputValue4=Passed", "FailedValue5=Failed"));
}

TEST(CameraRun, ANegativeBiasFailsAndIsShownWithItsSign) {
  const auto Run = RunHost({"run", "Readbiasvalue.TReadBiasValue", "--time-scale", "max",
                            "--scenario", SourcePath("data/scenarios/bias-negative.json")});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Run.Notifications(), ::testing::ElementsAre("FailedValue1=-5"));
  EXPECT_EQ(Run.Events("trace").at(0)["text"], "Bias-Value=-5");
}

}  // namespace
}  // namespace solvane::test
