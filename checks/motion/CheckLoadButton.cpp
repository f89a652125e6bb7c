#include "checks/motion/CheckLoadButton.h"

#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

namespace {
constexpr TClockMs LoadButtonPollInterval = 500;
constexpr std::int64_t Pressed = 1;
const char* const LoadButtonStateFailed =
    "Command \"GetSwitchState\" of the dc-motor controller failed.";
}  // namespace

TCheckLoadButton::TCheckLoadButton(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {
  SwitchTimer =
      std::make_unique<TTimer>(Context.Ui, LoadButtonPollInterval, [this] { DoLoadButtonTimer(); });
}

TCheckLoadButton::~TCheckLoadButton() {
  SwitchTimer.reset();
}

void TCheckLoadButton::InitCheck() {
  TOrbCheckBase::InitCheck();
  AutoExecute();
}

void TCheckLoadButton::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  NotifyId(1, false);
  // The check lives on through its timer.
  SwitchTimer->SetEnabled(true);
}

void TCheckLoadButton::DoLoadButtonTimer() {
  RunTimerGuarded(*this, *SwitchTimer, {true, LoadButtonStateFailed}, [&] {
    // A response of its own, apart from the job's commands.
    TResponseObject R;
    CtrlDcMotors.GetSwitchState(SwitchLoadButton, R, DefaultTimeOut);
    const bool IsPressed = ReplyOf<TSwitchStateReply>(R).State == Pressed;
    if (IsPressed) {
      Context().Os.Beep(880, 150);
    }
    Notify(Property::OutputValue(1), IsPressed);
  });
}

void TCheckLoadButton::ResetCheck() {
  SwitchTimer->SetEnabled(false);
  NotifyId(2, false);
  CtrlDcMotors.InitMotorLightswitch(AxisX, Response(), DefaultTimeOut);
  TOrbCheckBase::ResetCheck();
}

}  // namespace solvane
