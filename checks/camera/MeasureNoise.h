#pragma once

// Readout noise: 25 images at exposure time 1 with both wheels at position 0,
// one value per well each; a well (sample) whose standard deviation over the 25
// images exceeds 40.0 fails. The mean of the standard deviations is the noise
// figure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TMeasureNoise : public TOrbCheckBase {
 public:
  static constexpr int MaxWells = 384;
  static constexpr int Images = 25;
  static constexpr int WellsPerRead = 96;
  static constexpr int SampleBufferSize = 50;
  static constexpr int ExposureTime = 1;
  static constexpr double HighestStdDev = 40.0;
  static constexpr const char* Pattern = "###,##0.00";

  using TPicture = std::array<std::int32_t, MaxWells>;
  using TSampleBuffer = std::array<double, SampleBufferSize>;

  TMeasureNoise(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TMeasureNoise"; }

  void InitCheck() override;
  void ExecuteCheck() override;

  // Takes the images and analyses every sample; true when every sample passes.
  bool CheckReadoutNoise();
  // Takes one image into Picture (value w-1 holds well w).
  void GetPicture(TPicture& Picture);
  // Sample standard deviation of Count values of Data from the 1-based Start.
  static double CalcStDev(TSampleBuffer Data, int Start, int Count);

  // Wells of a block type: 384 for 1, 2 and 4, 96 for 3 and 5, else 0.
  static int WellsOfBlockType(std::int64_t BlockType);

  std::int32_t NumberOfSamples = 0;

 private:
  std::int64_t ReadBlockType();
  void TakeImages();
  // Analyses samples 1 to NumberOfSamples; true when all pass.
  bool AnalyseSamples();
  double SumOfStdDevs() const;

  std::array<TPicture, Images> FImages{};
  TSampleBuffer FSample{};
  std::array<double, MaxWells> FStdDevs{};
  // From InitCheck to the end of a run's ExecuteCheck.
  std::optional<TStatusMapperPause> FPaused;

 protected:
  ~TMeasureNoise() override = default;
};

}  // namespace solvane
