#include "checks/thermal/CheckFans.h"

#include <array>

#include "platform/jobs/Properties.h"

namespace solvane {

namespace {

constexpr TEFanType Fan0 = 0;
constexpr TEFanType Fan1 = 1;

// One button of the panel: a fan and its speed, or the lamp and on or off; then
// the text shown in the button's display field.
struct TButton {
  int Number;
  bool SwitchesLamp;
  TEFanType Fan;
  TESpeedMode Speed;
  bool LampOn;
  int Field;
  const char* Shown;
};

constexpr std::array<TButton, 8> Buttons = {{
    {5, false, Fan0, SpeedSlow, false, 1, "Slow"},
    {6, false, Fan0, SpeedFast, false, 1, "Fast"},
    {7, false, Fan0, SpeedOff, false, 1, "Off"},
    {8, false, Fan1, SpeedSlow, false, 2, "Slow"},
    {9, false, Fan1, SpeedFast, false, 2, "Fast"},
    {10, false, Fan1, SpeedOff, false, 2, "Off"},
    {11, true, 0, SpeedOff, true, 3, "On"},
    {12, true, 0, SpeedOff, false, 3, "Off"},
}};

const char* const NeedsSoftware1_5 =
    "This functionality is only available with Instrument Software Version 1.5 and above";

}  // namespace

TCheckFans::TCheckFans(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {}

void TCheckFans::InitCheck() {
  TOrbCheckBase::InitCheck();
  if (!HasDOVAVSoftwareVersion()) {
    NotifyUser(NeedsSoftware1_5);
    return;
  }
  CtrlBlockThermoCycler.SetFan(Fan1, SpeedSlow, Response(), DefaultTimeOut);
  Notify(Property::OutputValue(1), "Unknown");
  Notify(Property::OutputValue(2), "Slow");
  Notify(Property::OutputValue(3), "Unknown");
  AutoExecute();
}

void TCheckFans::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  if (!HasDOVAVSoftwareVersion()) {
    return;
  }
  InitModules(NoModules);
  NotifyId(1, false);
  while (!Terminated()) {
    CarryOutButton(WaitForSelection());
  }
}

void TCheckFans::CarryOutButton(int Button) {
  for (const auto& B : Buttons) {
    if (B.Number != Button) {
      continue;
    }
    if (B.SwitchesLamp) {
      CtrlDetectionControl.SetLamp(Lamp, B.LampOn, Response(), DefaultTimeOut);
    } else {
      CtrlBlockThermoCycler.SetFan(B.Fan, B.Speed, Response(), DefaultTimeOut);
    }
    Notify(Property::OutputValue(B.Field), B.Shown);
    return;
  }
}

void TCheckFans::ResetCheck() {
  // The host may reset while the worker still finishes a command: a response of its own.
  TResponseObject R;
  if (HasDOVAVSoftwareVersion()) {
    CtrlBlockThermoCycler.SetFan(Fan1, SpeedSlow, R, DefaultTimeOut);
  }
  CtrlBlockThermoCycler.SetFan(Fan0, SpeedOff, R, DefaultTimeOut);
  CtrlDetectionControl.GetLampStatus(R, DefaultTimeOut);
  const std::int64_t Status = ReplyOf<TLampStatusReply>(R).Status;
  CtrlDetectionControl.SetLamp(Lamp, Status == 2 || Status == 6, R, DefaultTimeOut);
  TOrbCheckBase::ResetCheck();
}

}  // namespace solvane
