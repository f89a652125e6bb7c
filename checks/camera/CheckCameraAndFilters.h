#pragma once

// Runs the filter dark position, cover marker, hot pixel, bias value and readout
// noise checks one after the other as one service step, driving each as a host
// would, and shows a "Passed" or "Failed" line for each.

#include <array>
#include <memory>
#include <string>

#include "checks/camera/CheckCoverMarker.h"
#include "checks/camera/CheckHotPixels.h"
#include "checks/camera/MeasureNoise.h"
#include "checks/camera/ReadBiasValue.h"
#include "checks/optics/CheckFilterDarkPosition.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckCameraAndFilters : public TOrbCheckBase {
 public:
  TCheckCameraAndFilters(int Number, TJobContext& Context);
  ~TCheckCameraAndFilters() override;
  std::string ClassName() const override { return "TCheckCameraAndFilters"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  std::unique_ptr<TCheckFilterDarkPosition> DarkPositionCheck;
  std::unique_ptr<TCheckCoverMarker> CoverMarkerCheck;
  std::unique_ptr<TCheckHotPixels> HotPixelCheck;
  std::unique_ptr<TReadBiasValue> BiasValueCheck;
  std::unique_ptr<TMeasureNoise> NoiseCheck;
  bool HardwareTouched = false;

 private:
  class TRelay;
  // Runs one sub-check as a host would and publishes its line; its verdict.
  bool RunSubCheck(TOrbCheckBase& Check, int Line);

  TResponseObject FSubResponse;
  std::array<std::unique_ptr<TRelay>, 5> FRelays;
};

}  // namespace solvane
