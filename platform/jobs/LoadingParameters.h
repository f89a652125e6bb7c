#pragma once

// The loading test parameters: where the plate drawer's axes stand for loading,
// unloading, pressing and reading the plate barcode, and how far its light
// barriers may lie from their nominal switching points. All positions are motor
// increments of the drawer's axes.

#include <cstdint>
#include <string>

#include "platform/jobs/Subject.h"

namespace solvane {

class TLoadingTTParameters : public TObject {
 public:
  std::string ClassName() const override { return "TLoadingTTParameters"; }

  // Fills the set with the instrument's values.
  void Init();

  // Nominal Z position at which the Z light barrier switches off (the press
  // stands here while the barrier is adjusted).
  std::int32_t MaxLBPositionZ = 0;
  // Z position of the press at the end of the X barrier adjustment.
  std::int32_t FinalPositionZ = 0;
  std::int32_t LoadPositionX = 0;
  // Z position at which the press holds the plate.
  std::int32_t PressPositionZ = 0;
  std::int32_t ReleasePositionZ = 0;
  // X position of the opened drawer.
  std::int32_t UnloadPositionX = 0;
  // X position at which the plate's barcode faces the scanner.
  std::int32_t BarcodePositionX = 0;
  // Largest accepted deviation of the Z light barrier from MaxLBPositionZ.
  std::int32_t MaxAbweichungLBZ = 0;
  // Largest accepted deviation of the X light barrier.
  std::int32_t MaxAbweichungLBX = 0;
  std::int32_t MaxPressForceZ = 0;
  // Smallest accepted barcode reading quality, in percent.
  std::int32_t MinBarcodeQuality = 0;
};

}  // namespace solvane
