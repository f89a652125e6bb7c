#include "checks/run/PerformRunParameters.h"

namespace solvane {

TPerformRunParameters::TPerformRunParameters() {
  FAreParametersLoaded = false;
  Init();
}

bool TPerformRunParameters::Init() {
  FNumberOfChannels = 1;
  FNumberOfPrograms = 1;
  FNumberOfSegments = 2;
  FNumberOfCycles = 5;
  FIntegrationTime = 500;
  FMaxIntegrationTime = 1'000;
  FIncreasingRampGradient96 = 4'400;
  FDecreasingRampGradient96 = 2'200;
  FIncreasingRampGradient96S = 4'400;
  FDecreasingRampGradient96S = 2'200;
  FIncreasingRampGradient384 = 4'800;
  FDecreasingRampGradient384 = 2'500;
  FIncreasingRampGradient384S = 4'800;
  FDecreasingRampGradient384S = 2'500;
  FMicroLiterVolume = 20;
  FUpperTargetTemperature = 9'500;
  FLowerTargetTemperature = 5'000;
  FHoldTime = 10;
  FExcitationFilterPos1 = 1;
  FEmissionFilterPos1 = 2;
  FNumberOfAcquisitions = 5;
  FAreParametersLoaded = true;
  return true;
}

}  // namespace solvane
