#pragma once

// Checks the built-in plate barcode scanner: reads the scanner's software
// release, then lets the engineer insert plates; each time the drawer closes,
// the barcode the scanner read is shown with a verdict text until the engineer
// answers no. Only a scanner without a software release fails the check; the
// readings themselves are judged by the engineer.

#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckMwpBarcode : public TOrbCheckBase {
 public:
  // The barcode of the test plate.
  static constexpr const char* TestBarcode = "$$Z";
  static constexpr int ReleaseItem = 5;

  TCheckMwpBarcode(int Number, TJobContext& Context);
  // Brings the drawer in unless it is closed.
  std::string ClassName() const override { return "TCheckMwpBarcode"; }

  void ExecuteCheck() override;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckMwpBarcode() override;

 private:
  // Reads the barcode the scanner read as the drawer last closed, and shows it.
  std::string ShowLastRead();
};

}  // namespace solvane
