#pragma once

// Guided alignment of the plate barcode scanner. With the scanner in its test
// mode and the test plate in the drawer, the plate is held in front of the
// scanner and read over and over; each reading's quality is shown as good or
// failed against the minimum quality while the engineer turns the scanner. When
// the engineer confirms, one last reading decides the verdict.

#include <memory>
#include <string>

#include "platform/jobs/LoadingParameters.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TAdjustBarcodeScanner : public TOrbCheckBase {
 public:
  // The barcode of the test plate.
  static constexpr const char* TestBarcode = "$$Z";
  static constexpr int TestReadMode = 2;

  TAdjustBarcodeScanner(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TAdjustBarcodeScanner"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  void InitAxis();
  void Unload();
  void MoveToBarcodePosition();
  // One test-mode reading of the scanner: "<barcode> <quality>%".
  void GetBarcode(std::string& Reading);
  // Splits a reading at its first blank; a reading without a closing "%" or
  // without a blank gives an empty barcode and the quality "0".
  static void GetBarcodeQuality(const std::string& Reading, std::string& Barcode,
                                std::string& Quality);
  // The text as a decimal integer; 0 when it is not one.
  static int BarcodeToInt(const std::string& Text);

  std::unique_ptr<TLoadingTTParameters> LoadingParameters;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TAdjustBarcodeScanner() override;

 private:
  // True when the quality reaches the minimum barcode quality (inclusive).
  bool IsGoodQuality(const std::string& Quality) const;
  // A reading of the test plate: good or failed against the minimum quality.
  void ShowQuality(const std::string& Quality);
  // A wrong plate: open the drawer for the engineer to remove it, then back in front of the
  // scanner.
  void ReplaceWrongPlate();
};

}  // namespace solvane
