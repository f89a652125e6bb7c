#include "checks/motion/CheckMwpLoading.h"

#include "checks/motion/DrawerMoves.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

namespace {
constexpr TClockMs DetectionInterval = 1000;
constexpr TClockMs LightBarrierInterval = 1300;
}  // namespace

TCheckMwpLoading::TCheckMwpLoading(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {
  LightBarrierTimer =
      std::make_unique<TTimer>(Context.Ui, DetectionInterval, [this] { DoLightBarrierTimer(); });
  LBTimer = std::make_unique<TTimer>(Context.Ui, LightBarrierInterval, [this] { DoLBTimer(); });
  LoadingParameters = std::make_unique<TLoadingTTParameters>();
  LoadingParameters->Init();
  InitAxisActive = false;
}

TCheckMwpLoading::~TCheckMwpLoading() {
  // The framework's teardown has ended the worker; the timers stop as they go.
  LightBarrierTimer.reset();
  LBTimer.reset();
  LoadingParameters.reset();
}

void TCheckMwpLoading::InitCheck() {
  TOrbCheckBase::InitCheck();
  AutoExecute();
}

void TCheckMwpLoading::ExecuteCheck() {
  TDiagnosticJob::ExecuteCheck();
  if (GetLoadingState() != LoadingCode::Failure) {
    NotifyId(1, false);
    InitAxis();
  }
  Lock();
  {
    std::lock_guard G(FResponseMutex);
    CtrlDcMotors.ActivateDetectionMWP(Response(), DefaultTimeOut);
  }
  LightBarrierTimer->SetEnabled(true);
  LBTimer->SetEnabled(true);
  NotifyId(2, false);
  while (!Terminated()) {
    switch (WaitForSelection()) {
      case SelectLoad:
        Load();
        break;
      case SelectUnload:
        Unload();
        break;
      case SelectLock:
        Lock();
        break;
      case SelectUnlock:
        Unlock();
        break;
      case SelectPress:
        Press();
        break;
      case SelectRelease:
        Release();
        break;
      case SelectEnableMWPCheck:
        EnableMWPCheck();
        break;
      case SelectDisableMWPCheck:
        DisableMWPCheck();
        break;
      default:
        break;
    }
  }
}

void TCheckMwpLoading::ResetCheck() {
  LightBarrierTimer->SetEnabled(false);
  LBTimer->SetEnabled(false);
  std::lock_guard G(FResponseMutex);
  CtrlDcMotors.ActivateDetectionMWP(Response(), DefaultTimeOut);
}

void TCheckMwpLoading::InitAxis() {
  InitAxisActive = true;
  std::lock_guard G(FResponseMutex);
  InitDrawerAxes(CtrlDcMotors, Response());
  InitAxisActive = false;
}

template <class F>
void TCheckMwpLoading::WithDetectionDisplayPaused(F&& Movement) {
  LightBarrierTimer->SetEnabled(false);
  {
    std::lock_guard G(FResponseMutex);
    Movement();
  }
  LightBarrierTimer->SetEnabled(true);
}

void TCheckMwpLoading::Load() {
  WithDetectionDisplayPaused(
      [&] { CtrlDcMotors.InitMotorLightswitch(AxisX, Response(), DefaultTimeOut); });
}

void TCheckMwpLoading::Unload() {
  WithDetectionDisplayPaused([&] {
    CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut);
    MoveDrawerX(CtrlDcMotors, LoadingParameters->UnloadPositionX, Response());
  });
}

void TCheckMwpLoading::Press() {
  WithDetectionDisplayPaused([&] {
    CtrlDcMotors.InitMotorLightswitch(AxisX, Response(), DefaultTimeOut);
    CtrlDcMotors.MovePosAbsNoVA(AxisZ, LoadingParameters->PressPositionZ, 0, Response(),
                                DefaultTimeOut);
  });
}

void TCheckMwpLoading::Release() {
  WithDetectionDisplayPaused(
      [&] { CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut); });
}

void TCheckMwpLoading::Lock() {
  {
    std::lock_guard G(FResponseMutex);
    CtrlDcMotors.SetMagnet(0, MagnetLocked, Response(), DefaultTimeOut);
  }
  Notify(Property::OutputValue(4), true);
}

void TCheckMwpLoading::Unlock() {
  {
    std::lock_guard G(FResponseMutex);
    CtrlDcMotors.SetMagnet(0, MagnetUnlocked, Response(), DefaultTimeOut);
  }
  Notify(Property::OutputValue(4), false);
}

void TCheckMwpLoading::EnableMWPCheck() {
  SetDevelopmentFlag(1);
}

void TCheckMwpLoading::DisableMWPCheck() {
  SetDevelopmentFlag(0);
}

void TCheckMwpLoading::SetDevelopmentFlag(int Value) {
  std::lock_guard G(FResponseMutex);
  ModuleResourceServer.SetInstrumentDevelopmentFlag(DevelopmentFlagDetection, Value, Response(),
                                                    DefaultTimeOut);
}

void TCheckMwpLoading::DoLightBarrierTimer() {
  RunTimerGuarded(*this, *LightBarrierTimer, {}, [&] {
    std::lock_guard G(FResponseMutex);
    TResponseObject& R = Response();
    ModuleResourceServer.GetInstrumentDevelopmentFlag(DevelopmentFlagDetection, R, DefaultTimeOut);
    // A reading the device failed skips the rest of the tick without a word:
    // the next tick reads again.
    if (R.Common.ErrorFlag) {
      return;
    }
    if (ReplyOf<TDevelopmentFlagReply>(R).Value == 0) {
      Notify(Property::OutputValue(1), "Off");
      return;
    }
    if (InitAxisActive) {
      return;
    }
    CtrlDcMotors.StatusDetectionMWP(R, DefaultTimeOut);
    if (R.Common.ErrorFlag) {
      return;
    }
    switch (ReplyOf<TDetectionStatusReply>(R).Status) {
      case 0:
      case 3:
      case 15:
        Notify(Property::OutputValue(1), "Activ");
        break;
      case 2:
      case 14:
        Notify(Property::OutputValue(1), "Inactiv");
        break;
      default:
        break;
    }
    CtrlDcMotors.ActivateDetectionMWP(R, DefaultTimeOut);
  });
}

void TCheckMwpLoading::DoLBTimer() {
  RunTimerGuarded(*this, *LBTimer, {}, [&] {
    TResponseObject Port;
    CtrlDcMotors.GetLBPort(Port, DefaultTimeOut);
    const auto Barriers = ReplyOf<TLBPortReply>(Port);
    Notify(Property::OutputValue(2), !Barriers.XOn());
    Notify(Property::OutputValue(3), !Barriers.ZOn());
  });
}

}  // namespace solvane
