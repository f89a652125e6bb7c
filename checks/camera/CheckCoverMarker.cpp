#include "checks/camera/CheckCoverMarker.h"

#include "checks/camera/CameraGuards.h"
#include "platform/instrument/CamReplies.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
std::string Pair(std::int32_t X, std::int32_t Y) {
  return std::to_string(X) + " / " + std::to_string(Y);
}

bool Within(std::int32_t V, std::int32_t Min, std::int32_t Max) {
  return V >= Min && V <= Max;
}

// "X=..., range from: a to b.\r\nY=..., range from: c<YJoin>d."
std::string RangeText(std::int32_t X, std::int32_t XMin, std::int32_t XMax, std::int32_t Y,
                      std::int32_t YMin, std::int32_t YMax, const char* YJoin) {
  return "X=" + std::to_string(X) + ", range from: " + std::to_string(XMin) + " to " +
         std::to_string(XMax) + ".\r\nY=" + std::to_string(Y) +
         ", range from: " + std::to_string(YMin) + YJoin + std::to_string(YMax) + ".";
}
}  // namespace

bool TCheckCoverMarkerParameters::ReadFromDB() {
  X1min = 130;
  X1max = 180;
  Y1min = 920;
  Y1max = 1020;
  X2min = 1150;
  X2max = 1250;
  Y2min = 20;
  Y2max = 120;
  FLoaded = true;
  return true;
}

std::string TCheckCoverMarkerParameters::Dump() const {
  if (!FLoaded) {
    return "Parameters not loaded";
  }
  const std::pair<const char*, std::int32_t> Ends[] = {
      {" X1min=", X1min}, {" X1max=", X1max}, {" Y1min=", Y1min}, {" Y1max=", Y1max},
      {" X2min=", X2min}, {" X2max=", X2max}, {" Y2min=", Y2min}, {" Y2max=", Y2max}};
  std::string Text;
  for (const auto& [Name, Value] : Ends) {
    Text += (Text.empty() ? "" : "\r\n") + std::string(Name) + std::to_string(Value);
  }
  return Text;
}

std::string TCheckCoverMarkerResults::Dump() const {
  return " CouldConnect=" + std::to_string(CouldConnect ? 1 : 0) +
         "\r\n CoordinatesInRange=" + std::to_string(CoordinatesInRange ? 1 : 0);
}

TCheckCoverMarker::TCheckCoverMarker(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      Results(std::make_unique<TCheckCoverMarkerResults>()),
      Parameters(std::make_unique<TCheckCoverMarkerParameters>()) {
  Parameters->ReadFromDB();
}

void TCheckCoverMarker::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules(AllModules);
  if (RefuseLoadedPlate(*this)) {
    return;
  }
  NotifyId(1, false);
  if (!HasDOVAVSoftwareVersion()) {
    NotifyUser(SoftwareTooOldMessage);
    return;
  }
  GetReferencePointCoordinates(Results->X1, Results->Y1, Results->X2, Results->Y2);
  const bool InRange = AreCoordinatesInRange();
  Results->CoordinatesInRange = InRange;
  if (!InRange) {
    AddTraceEntry(TraceLevel::Failure, "Check cover marker test aborted");
  }
  CheckDone(InRange);
}

void TCheckCoverMarker::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut);
}

void TCheckCoverMarker::GetReferencePointCoordinates(std::int32_t& X1, std::int32_t& Y1,
                                                     std::int32_t& X2, std::int32_t& Y2) {
  CtrlDetectionControl.GetMarkerDetectionFilter(Response(), DefaultTimeOut);
  const auto Filter = ReplyOf<TFilterPositionReply>(Response());
  CtrlDetectionControl.MoveEXEMToPosition(Filter.ExPosition, Filter.EmPosition, Response(),
                                          DefaultTimeOut);
  CtrlRawdataReduction.SetProjectPhase(ProjectPhase, Response(), DefaultTimeOut);
  CtrlRawdataReduction.SetWellRadius(WellRadius, Response(), DefaultTimeOut);
  CtrlRawdataReduction.SetMWPType(MWPType, Response(), DefaultTimeOut);
  if (GetLoadingState() != LoadingCode::Closed) {
    ModuleLoading.Load(Response(), DefaultTimeOut);
  }
  int Id = ModuleLoading.PressAsync();
  CtrlRawdataReduction.SetExposureTime(ExposureTime, Response(), DefaultTimeOut);
  WaitForResponse(Response(), Id, DefaultTimeOut);
  Id = CtrlRawdataReduction.SearchCoverMarkerAsync();
  WaitForResponse(Response(), Id, DefaultTimeOut);
  const auto Markers = ReplyOf<TCoverMarkerSearchReply>(Response());
  X1 = Markers.X1;
  Y1 = Markers.Y1;
  X2 = Markers.X2;
  Y2 = Markers.Y2;
  AddTraceEntry(TraceLevel::Value, "Coordinates of Cover Marker:\r\n X1=" + std::to_string(X1) +
                                       "\r\n Y1=" + std::to_string(Y1) + "\r\n X2=" +
                                       std::to_string(X2) + "\r\n Y2=" + std::to_string(Y2));
  Id = ModuleLoading.ReleaseAsync();
  WaitForResponse(Response(), Id, DefaultTimeOut);
}

bool TCheckCoverMarker::AreCoordinatesInRange() {
  const TCheckCoverMarkerParameters& P = *Parameters;
  const TCheckCoverMarkerResults& R = *Results;
  const bool FirstIn = Within(R.X1, P.X1min, P.X1max) && Within(R.Y1, P.Y1min, P.Y1max);
  if (FirstIn) {
    Notify(Property::OutputValue(1), Pair(R.X1, R.Y1));
  } else {
    AddTraceEntry(TraceLevel::Failure,
                  "The first cover marker is not in range.\r\n" +
                      RangeText(R.X1, P.X1min, P.X1max, R.Y1, P.Y1min, P.Y1max, " bis "));
    Notify(Property::FailedValue(1), Pair(R.X1, R.Y1));
  }
  const bool SecondIn = Within(R.X2, P.X2min, P.X2max) && Within(R.Y2, P.Y2min, P.Y2max);
  if (SecondIn) {
    Notify(Property::OutputValue(2), Pair(R.X2, R.Y2));
  } else {
    AddTraceEntry(TraceLevel::Failure,
                  "The seconde cover marker is not in range.\r\n" +
                      RangeText(R.X2, P.X2min, P.X2max, R.Y2, P.Y2min, P.Y2max, " to "));
    Notify(Property::FailedValue(2), Pair(R.X2, R.Y2));
  }
  return FirstIn && SecondIn;
}

}  // namespace solvane
