#pragma once

// Lets the camera count its hot pixels (bright in a dark image) with the drawer
// pressed and no plate in, and judges the count against MaxNumberOfHotPixels.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/Parameters.h"

namespace solvane {

class THotPixelTTParameters : public TTestParameters {
 public:
  explicit THotPixelTTParameters(int Number = 0);
  THotPixelTTParameters(int Number, const TJobContext& Context);
  std::string ClassName() const override { return "THotPixelTTParameters"; }
  // Loads MaxNumberOfHotPixels from the test-parameter store; true when found.
  bool ReadFromXml() override;
  // The upper limit of MaxNumberOfHotPixels as a count: whole pixels (a fraction
  // counts down), held within what a 32-bit count can be, so that a stored limit
  // beyond that range still compares as it reads.
  std::int32_t HighestCount() const;

  TParameter& MaxNumberOfHotPixels;
};

class TCheckHotPixels : public TOrbCheckBase {
 public:
  static constexpr int ProjectPhase = 3;
  static constexpr int WellRadius = 12;
  static constexpr int ExposureTime = 1000;
  // The count of a failed press or of a failed calculation.
  static constexpr std::int32_t FailedCount = -1;

  TCheckHotPixels(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckHotPixels"; }

  void ExecuteCheck() override;
  void ResetCheck() override;

  // One hot-pixel measurement; the count, -1 on failure.
  std::int32_t GetNoOfHotPixels();

  std::unique_ptr<THotPixelTTParameters> Parameters;
  std::int32_t NoOfHotPixels = 0;

 protected:
  ~TCheckHotPixels() override = default;
};

}  // namespace solvane
