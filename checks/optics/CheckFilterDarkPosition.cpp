#include "checks/optics/CheckFilterDarkPosition.h"

#include "platform/instrument/CamReplies.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
TParameter& AddMaxDarkFilterRefValue(TParameterList& List) {
  return List.Add(TParameter::CreateParameter("MaxDarkFilterRefValue", 0, 5, ""));
}
}  // namespace

TCheckFilterDarkPositionParameter::TCheckFilterDarkPositionParameter(int Number)
    : TTestParameters(Number), MaxDarkFilterRefValue(AddMaxDarkFilterRefValue(Parameters)) {}

TCheckFilterDarkPositionParameter::TCheckFilterDarkPositionParameter(int Number,
                                                                     const TJobContext& Context)
    : TTestParameters(Number, Context),
      MaxDarkFilterRefValue(AddMaxDarkFilterRefValue(Parameters)) {}

bool TCheckFilterDarkPositionParameter::ReadFromXml() {
  return ParameterHandler.LoadParameter(MaxDarkFilterRefValue);
}

TCheckFilterDarkPosition::TCheckFilterDarkPosition(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      Parameters(std::make_unique<TCheckFilterDarkPositionParameter>(Number, Context)) {
  Parameters->ReadFromXml();
}

void TCheckFilterDarkPosition::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules(AllModules);
  CtrlDetectionControl.MoveEXEMToPosition(FirstExPosition, 0, Response(), DefaultTimeOut);
  CtrlDetectionControl.SetIntTime(IntegrationTime, Response(), DefaultTimeOut);
  NotifyId(2, false);
  const int Position = GetDarkFilterPosition();
  if (Position < 0) {
    AddTraceEntry(TraceLevel::Failure, "Dark filter position not found ");
    Notify(Property::FailedValue(1), std::to_string(Position));
    CheckDone(false);
    return;
  }
  NotifyId(3, false);
  Notify(Property::OutputValue(1), std::to_string(Position));
  CtrlDetectionControl.MoveEXEMToPosition(Position, 0, Response(), DefaultTimeOut);
  CtrlDetectionControl.GetRefChannelValue(Response(), DefaultTimeOut);
  DarkRefValue = ReplyOf<TRefChannelReply>(Response()).Value;
  AddTraceEntry(TraceLevel::Value, "Reference value of dark filter at pos " +
                                       std::to_string(Position) + " is " +
                                       std::to_string(DarkRefValue));
  if (DarkRefValue <= Parameters->MaxDarkFilterRefValue.UpperLimit()) {
    Notify(Property::OutputValue(2), std::to_string(DarkRefValue));
    CheckDone(true);
    return;
  }
  AddTraceEntry(TraceLevel::Failure, "Reference value of dark filter not in range.");
  Notify(Property::FailedValue(2), std::to_string(DarkRefValue));
  CheckDone(false);
}

void TCheckFilterDarkPosition::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

int TCheckFilterDarkPosition::GetDarkFilterPosition() {
  try {
    return GetFiltersFromController()->SearchExPosition(0);
  } catch (const EJobAborted&) {
    throw;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace solvane
