#include "checks/camera/CheckCameraAndFilters.h"

#include "checks/camera/CameraGuards.h"
#include "platform/jobs/Properties.h"

namespace solvane {

TCheckCameraAndFilters::TCheckCameraAndFilters(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      DarkPositionCheck(
          CreateSubCheck<TCheckFilterDarkPosition>(2204, "2.2.4 Check Filter Dark Position")),
      CoverMarkerCheck(
          CreateSubCheck<TCheckCoverMarker>(2209, "2.2.9 Check Cover Marker Coordinates")),
      HotPixelCheck(CreateSubCheck<TCheckHotPixels>(2210, "2.2.10 Check Hot Pixels")),
      BiasValueCheck(CreateSubCheck<TReadBiasValue>(2211, "2.2.11 Check Bias Value")),
      NoiseCheck(CreateSubCheck<TMeasureNoise>(2212, "2.2.12 Check Noise")) {}

void TCheckCameraAndFilters::InitCheck() {
  TOrbCheckBase::InitCheck();
}

bool TCheckCameraAndFilters::RunLine(TOrbCheckBase& Check, int Line) {
  LeaveIfTerminated();
  // A sub-check that fails half-way fails its line; the others still run.
  const bool Passed = RunSubCheck(Check);
  if (Passed) {
    Notify(Property::OutputValue(Line), "Passed");
  } else {
    Notify(Property::FailedValue(Line), "Failed");
  }
  Check.ResetCheck();
  return Passed;
}

void TCheckCameraAndFilters::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  TStatusMapperPause Pause(*this);
  HardwareTouched = true;
  InitModules({.Loading = true,
               .Scanner = true,
               .BlockThermoCycler = true,
               .Detection = true,
               .Camera = true});
  if (RefuseLoadedPlate(*this)) {
    return;
  }
  const bool DarkPosition = RunLine(*DarkPositionCheck, 1);
  bool CoverMarker = false;
  if (HasDOVAVSoftwareVersion()) {
    CoverMarker = RunLine(*CoverMarkerCheck, 2);
  } else {
    NotifyUser(SoftwareTooOldMessage);
  }
  const bool HotPixels = RunLine(*HotPixelCheck, 3);
  const bool Bias = RunLine(*BiasValueCheck, 4);
  const bool Noise = RunLine(*NoiseCheck, 5);
  const bool Others = DarkPosition && HotPixels && Bias && Noise;
  CheckDone(HasDOVAVSoftwareVersion() ? Others && CoverMarker : Others);
}

void TCheckCameraAndFilters::ResetCheck() {
  if (HardwareTouched) {
    CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut);
  }
  TOrbCheckBase::ResetCheck();
}

}  // namespace solvane
