#include "checks/motion/AdjustBarcodeScanner.h"

#include <charconv>

#include "checks/motion/DrawerMoves.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr char ReadingNothing[] = "-";
// Characters of the quality figure taken after the blank, "%" included.
constexpr std::size_t QualityLength = 99;
}  // namespace

TAdjustBarcodeScanner::TAdjustBarcodeScanner(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context), LoadingParameters(std::make_unique<TLoadingTTParameters>()) {
  LoadingParameters->Init();
}

// The worker reads the parameters: the framework's teardown ends it before they go.
TAdjustBarcodeScanner::~TAdjustBarcodeScanner() = default;

void TAdjustBarcodeScanner::InitCheck() {
  TOrbCheckBase::InitCheck();
  InitModules({.Loading = true});
  ModuleScanner.EnterTestMode(Response(), DefaultTimeOut);
}

void TAdjustBarcodeScanner::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  const TStatusMapperPause Paused(*this);

  NotifyId(0, false);
  InitAxis();
  NotifyId(1, false);
  Sleep(100);
  MoveToBarcodePosition();
  NotifyId(3, false);

  NextStepSignal = 0;
  EnableNextStep(true);
  std::string Reading;
  std::string Barcode;
  std::string Quality;
  while (AwaitingNextStep()) {
    GetBarcode(Reading);
    GetBarcodeQuality(Reading, Barcode, Quality);
    if (Barcode == TestBarcode) {
      ShowQuality(Quality);
    } else if (Barcode.empty()) {
      Notify(Property::FailedValue(1), ReadingNothing);
    } else {
      ReplaceWrongPlate();
    }
    Sleep(250);
  }
  if (Terminated()) {
    // Ended by the engineer: no final reading, no verdict.
    return;
  }

  // The final reading is judged on its quality alone.
  GetBarcode(Reading);
  GetBarcodeQuality(Reading, Barcode, Quality);
  Notify(Property::OutputValue(1), Quality);
  CheckDone(IsGoodQuality(Quality));
}

void TAdjustBarcodeScanner::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  // The live readings end once the engineer has ended the check; the worker is
  // done with the instrument before the scanner leaves its test mode.
  if (Terminated()) {
    WaitFinished();
  }
  ModuleScanner.ExitTestMode(Response(), DefaultTimeOut);
  CtrlDcMotors.InitMotorLightswitch(AxisX, Response(), DefaultTimeOut);
}

void TAdjustBarcodeScanner::InitAxis() {
  InitDrawerAxes(CtrlDcMotors, Response());
}

void TAdjustBarcodeScanner::Unload() {
  MoveDrawerX(CtrlDcMotors, LoadingParameters->UnloadPositionX, Response());
}

void TAdjustBarcodeScanner::MoveToBarcodePosition() {
  MoveDrawerX(CtrlDcMotors, LoadingParameters->BarcodePositionX, Response());
}

void TAdjustBarcodeScanner::GetBarcode(std::string& Reading) {
  ModuleScanner.TestRead(TestReadMode, Response(), DefaultTimeOut);
  Reading = ReplyOf<TTestReadReply>(Response()).Reading;
}

void TAdjustBarcodeScanner::GetBarcodeQuality(const std::string& Reading, std::string& Barcode,
                                              std::string& Quality) {
  if (!Reading.empty() && Reading.back() == '%') {
    const auto Blank = Reading.find(' ');
    if (Blank != std::string::npos) {
      Quality = Reading.substr(Blank + 1, QualityLength);
      Quality.pop_back();
      Barcode = Reading.substr(0, Blank);
      return;
    }
  }
  Quality = "0";
  Barcode.clear();
}

int TAdjustBarcodeScanner::BarcodeToInt(const std::string& Text) {
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Error != std::errc() || Stop != End) {
    return 0;
  }
  return Value;
}

bool TAdjustBarcodeScanner::IsGoodQuality(const std::string& Quality) const {
  return BarcodeToInt(Quality) >= LoadingParameters->MinBarcodeQuality;
}

void TAdjustBarcodeScanner::ShowQuality(const std::string& Quality) {
  Notify(IsGoodQuality(Quality) ? Property::OutputValue(1) : Property::FailedValue(1), Quality);
}

void TAdjustBarcodeScanner::ReplaceWrongPlate() {
  NotifyId(4, false);
  Sleep(500);
  LeaveIfTerminated();
  Unload();
  NotifyId(5, false);
  Sleep(500);
  LeaveIfTerminated();
  AddTraceEntry(TraceLevel::Warning, "Read a wrong barcode entry. Please remove the plate.");
  NotifyId(6, false);
  MoveToBarcodePosition();
  NotifyId(7, false);
}

}  // namespace solvane
