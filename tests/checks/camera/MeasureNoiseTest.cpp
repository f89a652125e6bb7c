#include "checks/camera/MeasureNoise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/instrument/CamReplies.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Value of a well (1-based) in image T (1 to 25).
using TWellValue = std::function<std::int32_t(int T, int Well)>;

// The camera answers image T's read I with wells I*96+1 to I*96+96.
void ScriptImages(TCheckHarness& H, std::uint8_t BlockType, TWellValue Value) {
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2, BlockType));
  const int Reads = TMeasureNoise::WellsOfBlockType(BlockType) / 96;
  H.Link.Respond("TCtrlRawdataReduction.GetResult", [=](const TLinkArgs&, int Call) {
    const int T = (Call - 1) / Reads + 1;
    const int I = (Call - 1) % Reads;
    TImageResultReply R;
    R.ImageId = T;
    for (int J = 1; J <= 96; ++J) {
      R.Wells.push_back(Value(T, I * 96 + J));
    }
    return ToLinkReply(R);
  });
}

// 12 images 40 (or Spread) above the level, 12 below, one at it: a standard
// deviation of exactly Spread.
std::int32_t Spread(int T, std::int32_t By) {
  return 1000 + (T <= 12 ? By : T <= 24 ? -By : 0);
}

TEST(MeasureNoise, ANinetySixWellBlockRunsTheWholeSequence) {
  TCheckHarness H;
  ScriptImages(H, 3, [](int T, int) { return T; });
  auto Check = H.Make<TMeasureNoise>(2212);
  Check->InitCheck();
  EXPECT_EQ(Check->NumberOfSamples, 96);

  Check->Execute();

  std::vector<std::string> Calls = {
      "TModuleResourceServer.GetAllInstrumentStates(30)",
      "TModuleResourceServer.InitModules(true, true, false, true, true, true, 30)",
      "TCtrlDetectionControl.MoveEXEMToPosition(0, 0, 30)",
      "TCtrlRawdataReduction.SetExposureTime(1, 30)"};
  std::vector<std::string> Lines = {"instruction 1", "notify EnableProgress=bool:true"};
  for (int T = 1; T <= 25; ++T) {
    Calls.insert(Calls.end(), {"TCtrlRawdataReduction.TriggerImage(30)",
                               "TModuleResourceServer.GetAllInstrumentStates(30)",
                               "TCtrlRawdataReduction.GetResult(30)"});
    Lines.push_back("notify ProgressStep=int:" + std::to_string(T * 4));
  }
  Lines.insert(Lines.end(), {"notify EnableProgress=bool:false", "instruction 2",
                             "notify EnableProgress=bool:true"});
  for (int K = 1; K <= 96; ++K) {
    Lines.push_back("notify ProgressStep=int:" + std::to_string(K * 100 / 96));
  }
  Lines.insert(Lines.end(), {"trace 50 AvgStdDev: 7.36", "notify EnableProgress=bool:false",
                             "notify OutputValue1=", "notify OutputValue2=",
                             "notify OutputValue3=7.36", "done passed"});
  EXPECT_THAT(H.Link.CallTexts(), ElementsAreArray(Calls));
  EXPECT_THAT(H.Log.Lines(), ElementsAreArray(Lines));
}

struct TBoundCase {
  std::int32_t By;
  bool Passed;
  const char* Trace;
};

class NoiseBound : public ::testing::TestWithParam<TBoundCase> {};

TEST_P(NoiseBound, AStandardDeviationOfFortyPasses) {
  const TBoundCase C = GetParam();
  TCheckHarness H;
  ScriptImages(H, 1, [&](int T, int Well) { return Well == 17 ? Spread(T, C.By) : 1000; });
  auto Check = H.Make<TMeasureNoise>(2212);
  Check->InitCheck();
  Check->Execute();

  EXPECT_EQ(Check->CheckPassed, C.Passed);
  EXPECT_THAT(H.Log.Lines("trace"), ElementsAre(C.Trace));
  if (!C.Passed) {
    // The mean covers samples 1 to 17 only; later samples are not analysed.
    EXPECT_THAT(H.Log.Lines("notify O"),
                ElementsAre("notify OutputValue1=17", "notify OutputValue3=2.41"));
    EXPECT_THAT(H.Log.Lines("notify F"), ElementsAre("notify FailedValue2=41.00"));
    EXPECT_EQ(H.Log.Lines("notify ProgressStep").size(), 25u + 17u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseBound,
                         ::testing::Values(TBoundCase{40, true, "trace 50 AvgStdDev: 0.10"},
                                           TBoundCase{
                                               41, false,
                                               "trace 50 Failed Value Sample Index: 17CurStdDev: "
                                               "41.00AvgStdDev: 2.41"}));

TEST(MeasureNoise, TheLastOfThreeHundredEightyFourWellsIsRead) {
  TCheckHarness H;
  ScriptImages(H, 4, [](int T, int Well) { return Well == 384 ? Spread(T, 100) : 1000; });
  auto Check = H.Make<TMeasureNoise>(2212);
  Check->InitCheck();
  Check->Execute();
  EXPECT_EQ(H.Link.CountOf("TCtrlRawdataReduction.GetResult"), 100);
  EXPECT_THAT(H.Log.Lines("notify OutputValue1"), ElementsAre("notify OutputValue1=384"));
  EXPECT_FALSE(Check->CheckPassed);
}

TEST(MeasureNoise, StandardDeviationIsTheOnePassSampleFormula) {
  TMeasureNoise::TSampleBuffer Data{};
  for (int I = 0; I < 25; ++I) {
    Data[static_cast<std::size_t>(I)] = I + 1;
  }
  EXPECT_NEAR(TMeasureNoise::CalcStDev(Data, 1, 25), 7.3598, 1e-4);
  EXPECT_EQ(TMeasureNoise::CalcStDev(Data, 1, 1), 0);
  EXPECT_NEAR(TMeasureNoise::CalcStDev(Data, 2, 3), 1.0, 1e-12);  // 2, 3, 4
  Data.fill(1234);
  EXPECT_EQ(TMeasureNoise::CalcStDev(Data, 1, 25), 0);
}

TEST(MeasureNoise, AnUndefinedBlockTypeFailsInsteadOfDividingByZero) {
  for (const std::uint8_t BlockType : {std::uint8_t{0}, std::uint8_t{6}}) {
    TCheckHarness H;
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2, BlockType));
    auto Check = H.Make<TMeasureNoise>(2212);
    Check->InitCheck();
    Check->Execute();
    EXPECT_EQ(Check->NumberOfSamples, 0);
    EXPECT_TRUE(Check->HasVerdict());
    EXPECT_FALSE(Check->CheckPassed);
    EXPECT_EQ(H.Link.CountOf("TCtrlRawdataReduction.GetResult"), 0);
    const auto Failures = H.Log.Lines("trace 100");
    ASSERT_EQ(Failures.size(), 26u);
    EXPECT_EQ(Failures.front(), "trace 100 Block Type is undefined.");
    EXPECT_EQ(Failures.back(), "trace 100 No wells to analyse: the block type is undefined.");
    EXPECT_TRUE(H.Log.Lines("notify OutputValue").empty());
  }
}

TEST(MeasureNoise, AChangingImageIdentifierIsTracedAndTheImageUsed) {
  TCheckHarness H;
  ScriptImages(H, 1, [](int, int) { return 1000; });
  H.Link.Respond("TCtrlRawdataReduction.GetResult", [](const TLinkArgs&, int Call) {
    TImageResultReply R;
    R.ImageId = Call == 2 ? 99 : (Call - 1) / 4 + 1;
    R.Wells.assign(96, 1000);
    return ToLinkReply(R);
  });
  auto Check = H.Make<TMeasureNoise>(2212);
  Check->InitCheck();
  Check->Execute();
  EXPECT_THAT(H.Log.Lines("trace 100"),
              ElementsAre("trace 100 Failure reading the image (ImageID is not constant).99 1",
                          "trace 100 Failure reading the image (ImageID is not constant).1 99"));
  EXPECT_TRUE(Check->CheckPassed);
}

}  // namespace
}  // namespace solvane::test
