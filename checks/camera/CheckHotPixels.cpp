#include "checks/camera/CheckHotPixels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checks/camera/CameraGuards.h"
#include "platform/instrument/CamReplies.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
TParameter& AddMaxNumberOfHotPixels(TParameterList& List) {
  return List.Add(TParameter::CreateParameter("MaxNumberOfHotPixels", 0, 180, ""));
}
}  // namespace

THotPixelTTParameters::THotPixelTTParameters(int Number)
    : TTestParameters(Number), MaxNumberOfHotPixels(AddMaxNumberOfHotPixels(Parameters)) {}

THotPixelTTParameters::THotPixelTTParameters(int Number, const TJobContext& Context)
    : TTestParameters(Number, Context), MaxNumberOfHotPixels(AddMaxNumberOfHotPixels(Parameters)) {}

bool THotPixelTTParameters::ReadFromXml() {
  return ParameterHandler.LoadParameter(MaxNumberOfHotPixels);
}

std::int32_t THotPixelTTParameters::HighestCount() const {
  using TLimits = std::numeric_limits<std::int32_t>;
  const double Limit = std::floor(MaxNumberOfHotPixels.UpperLimit());
  if (std::isnan(Limit)) {
    return TLimits::min();
  }
  return static_cast<std::int32_t>(
      std::clamp(Limit, double{TLimits::min()}, double{TLimits::max()}));
}

TCheckHotPixels::TCheckHotPixels(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      Parameters(std::make_unique<THotPixelTTParameters>(Number, Context)) {
  Parameters->ReadFromXml();
}

void TCheckHotPixels::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules({.Loading = true,
               .Scanner = true,
               .BlockThermoCycler = true,
               .Detection = true,
               .Camera = true});
  if (RefuseLoadedPlate(*this)) {
    return;
  }
  NotifyId(1, false);
  CtrlDetectionControl.MoveEXEMToPosition(0, 0, Response(), DefaultTimeOut);
  NotifyId(2, false);
  const std::int32_t Count = GetNoOfHotPixels();
  NoOfHotPixels = Count;
  const std::int32_t Limit = Parameters->HighestCount();
  if (Count >= 0 && Count <= Limit) {
    Notify(Property::OutputValue(1), std::to_string(Count));
    CheckDone(true);
    return;
  }
  AddTraceEntry(TraceLevel::Failure,
                "The number of hot pixels is not in range.\r\nValue:" + std::to_string(Count) +
                    "\r\nRange:" + std::to_string(Limit) + ".");
  Notify(Property::FailedValue(1), std::to_string(Count));
  CheckDone(false);
}

void TCheckHotPixels::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut);
}

std::int32_t TCheckHotPixels::GetNoOfHotPixels() {
  if (GetLoadingState() != LoadingCode::Closed) {
    ModuleLoading.Load(Response(), DefaultTimeOut);
  }
  int Id = ModuleLoading.PressAsync();
  WaitForResponse(Response(), Id, DefaultTimeOut);
  if (!CheckResponse(Response().Common, "Loading.Press")) {
    return FailedCount;
  }
  CtrlRawdataReduction.SetProjectPhase(ProjectPhase, Response(), DefaultTimeOut);
  CtrlRawdataReduction.SetWellRadius(WellRadius, Response(), DefaultTimeOut);
  CtrlRawdataReduction.SetExposureTime(ExposureTime, Response(), DefaultTimeOut);
  Id = CtrlRawdataReduction.SearchHotPixelsAsync();
  WaitForResponse(Response(), Id, DefaultTimeOut);
  const auto Search = ReplyOf<THotPixelSearchReply>(Response());
  AddTraceEntry(TraceLevel::Value, "Number of Hot Pixels=" + std::to_string(Search.Count));
  std::int32_t Count = Search.Count;
  if (Search.Error != 0) {
    AddTraceEntry(TraceLevel::Failure,
                  "Could not calculate hot pixels. The camera might be broken or the filters are "
                  "not correctly assembled.");
    Count = FailedCount;
  }
  Id = ModuleLoading.ReleaseAsync();
  WaitForResponse(Response(), Id, DefaultTimeOut);
  return Count;
}

}  // namespace solvane
