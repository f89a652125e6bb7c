#pragma once

// The fixed parameters of the short test run: the experiment's shape, the
// integration times, the ramp rates per block format, the volume, the two
// targets with their hold time, the filter pair and how many acquisitions are
// read back. Every value is built in; there are no setters.

#include <cstdint>
#include <string>

#include "platform/jobs/Subject.h"

namespace solvane {

class TPerformRunParameters : public TObject {
 public:
  TPerformRunParameters();
  std::string ClassName() const override { return "TPerformRunParameters"; }

  // Assigns every default; always true.
  bool Init();

  bool AreParametersLoaded() const { return FAreParametersLoaded; }
  std::int32_t NumberOfChannels() const { return FNumberOfChannels; }
  std::int32_t NumberOfPrograms() const { return FNumberOfPrograms; }
  std::int32_t NumberOfSegments() const { return FNumberOfSegments; }
  std::int32_t NumberOfCycles() const { return FNumberOfCycles; }
  std::int32_t IntegrationTime() const { return FIntegrationTime; }
  std::int32_t MaxIntegrationTime() const { return FMaxIntegrationTime; }
  std::int32_t IncreasingRampGradient96() const { return FIncreasingRampGradient96; }
  std::int32_t DecreasingRampGradient96() const { return FDecreasingRampGradient96; }
  std::int32_t IncreasingRampGradient96S() const { return FIncreasingRampGradient96S; }
  std::int32_t DecreasingRampGradient96S() const { return FDecreasingRampGradient96S; }
  std::int32_t IncreasingRampGradient384() const { return FIncreasingRampGradient384; }
  std::int32_t DecreasingRampGradient384() const { return FDecreasingRampGradient384; }
  std::int32_t IncreasingRampGradient384S() const { return FIncreasingRampGradient384S; }
  std::int32_t DecreasingRampGradient384S() const { return FDecreasingRampGradient384S; }
  std::int32_t MicroLiterVolume() const { return FMicroLiterVolume; }
  std::int32_t UpperTargetTemperature() const { return FUpperTargetTemperature; }
  std::int32_t LowerTargetTemperature() const { return FLowerTargetTemperature; }
  std::int32_t HoldTime() const { return FHoldTime; }
  std::int32_t ExcitationFilterPos1() const { return FExcitationFilterPos1; }
  std::int32_t EmissionFilterPos1() const { return FEmissionFilterPos1; }
  std::int32_t NumberOfAcquisitions() const { return FNumberOfAcquisitions; }

 private:
  bool FAreParametersLoaded = false;
  std::int32_t FNumberOfChannels = 0;
  std::int32_t FNumberOfPrograms = 0;
  std::int32_t FNumberOfSegments = 0;
  std::int32_t FNumberOfCycles = 0;
  std::int32_t FIntegrationTime = 0;
  std::int32_t FMaxIntegrationTime = 0;
  std::int32_t FIncreasingRampGradient96 = 0;
  std::int32_t FDecreasingRampGradient96 = 0;
  std::int32_t FIncreasingRampGradient96S = 0;
  std::int32_t FDecreasingRampGradient96S = 0;
  std::int32_t FIncreasingRampGradient384 = 0;
  std::int32_t FDecreasingRampGradient384 = 0;
  std::int32_t FIncreasingRampGradient384S = 0;
  std::int32_t FDecreasingRampGradient384S = 0;
  std::int32_t FMicroLiterVolume = 0;
  std::int32_t FUpperTargetTemperature = 0;
  std::int32_t FLowerTargetTemperature = 0;
  std::int32_t FHoldTime = 0;
  std::int32_t FExcitationFilterPos1 = 0;
  std::int32_t FEmissionFilterPos1 = 0;
  std::int32_t FNumberOfAcquisitions = 0;
};

}  // namespace solvane
