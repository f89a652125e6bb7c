#include "checks/motion/CheckExtBarcodeScanner.h"

#include "platform/jobs/Properties.h"

namespace solvane {

TCheckExtBarcodeScanner::TCheckExtBarcodeScanner(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {}

void TCheckExtBarcodeScanner::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules(NoModules);
  NotifyId(1, false);
  // The name alone switches the screen into scanning mode.
  Notify(Property::EnableBarcodeScanning, std::string());
}

}  // namespace solvane
