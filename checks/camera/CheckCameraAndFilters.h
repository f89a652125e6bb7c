#pragma once

// Runs the filter dark position, cover marker, hot pixel, bias value and readout
// noise checks one after the other as one service step, driving each as a host
// would, and shows a "Passed" or "Failed" line for each.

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
  std::string ClassName() const override { return "TCheckCameraAndFilters"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  TCheckPtrOf<TCheckFilterDarkPosition> DarkPositionCheck;
  TCheckPtrOf<TCheckCoverMarker> CoverMarkerCheck;
  TCheckPtrOf<TCheckHotPixels> HotPixelCheck;
  TCheckPtrOf<TReadBiasValue> BiasValueCheck;
  TCheckPtrOf<TMeasureNoise> NoiseCheck;
  bool HardwareTouched = false;

 protected:
  ~TCheckCameraAndFilters() override = default;

 private:
  // Runs one sub-check as a host would, publishes its line and resets it; its verdict.
  bool RunLine(TOrbCheckBase& Check, int Line);
};

}  // namespace solvane
