#include "checks/motion/CheckMwpBarcode.h"

#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
// The instruction that judges a barcode read as the drawer closed.
int BarcodeVerdictId(const std::string& Barcode) {
  if (Barcode.empty()) {
    return 4;
  }
  return Barcode == TCheckMwpBarcode::TestBarcode ? 5 : 6;
}
}  // namespace

TCheckMwpBarcode::TCheckMwpBarcode(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {}

TCheckMwpBarcode::~TCheckMwpBarcode() {
  try {
    // The framework's teardown has joined the worker; these last commands still
    // reach the instrument.
    if (GetLoadingState() != LoadingCode::Closed) {
      TResponseObject R;
      CtrlDcMotors.InitMotorLightswitch(AxisX, R, DefaultTimeOut);
    }
  } catch (const std::exception&) {
    // Nobody is left to tell; the drawer stays where it is.
  }
}

void TCheckMwpBarcode::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules({.Loading = true, .Scanner = true});
  NotifyId(10, false);
  Sleep(2000);

  ModuleScanner.SoftwareRelease(ReleaseItem, Response(), DefaultTimeOut);
  const std::string Release = ReplyOf<TSoftwareReleaseReply>(Response()).Release;
  Notify(Property::OutputValue(2), Release);
  if (Release.empty()) {
    NotifyId(9, false);
    WaitForNextStep();
    CheckDone(false);
    return;
  }

  std::string Barcode;
  int Answer = NoDecision;
  do {
    LeaveIfTerminated();  // no further plate cycle once the engineer ended the check
    NotifyId(1, false);
    ModuleLoading.Unload(Response(), DefaultTimeOut);
    NotifyId(2, false);
    // Ended by the engineer: no verdict, and the drawer stays where it is.
    if (!WaitForNextStepOrEnd()) {
      return;
    }
    NotifyId(3, false);
    ModuleLoading.Load(Response(), DefaultTimeOut);
    Barcode = ShowLastRead();
    const auto& Texts = InstructionTextHandler();
    NotifyUser(Texts.GetInstruction(BarcodeVerdictId(Barcode), false) + " " +
               Texts.GetInstruction(7, false));
    Answer = WaitForYesNoDecision();
    if (Answer == NoDecision) {
      return;
    }
  } while (Answer != DecisionNo);

  if (Barcode != TestBarcode) {
    // Not the test plate: the engineer takes it out.
    NotifyId(1, false);
    ModuleLoading.Unload(Response(), DefaultTimeOut);
    ShowLastRead();
    NotifyId(8, false);
    if (!WaitForNextStepOrEnd()) {
      return;
    }
    NotifyId(3, false);
    ModuleLoading.Load(Response(), DefaultTimeOut);
  }
  CheckDone(true);
}

std::string TCheckMwpBarcode::ShowLastRead() {
  ModuleScanner.GetLastRead(Response(), DefaultTimeOut);
  std::string Barcode = ReplyOf<TLastReadReply>(Response()).Barcode;
  Notify(Property::OutputValue(1), Barcode);
  return Barcode;
}

}  // namespace solvane
