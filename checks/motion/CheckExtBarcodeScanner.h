#pragma once

// Switches the screen into barcode-scanning mode for an external scanner; the
// reading itself happens on the screen, which also ends the check.

#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckExtBarcodeScanner : public TOrbCheckBase {
 public:
  TCheckExtBarcodeScanner(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckExtBarcodeScanner"; }

  void ExecuteCheck() override;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckExtBarcodeScanner() override = default;
};

}  // namespace solvane
