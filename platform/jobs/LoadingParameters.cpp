#include "platform/jobs/LoadingParameters.h"

namespace solvane {

void TLoadingTTParameters::Init() {
  // The drawer's geometry: X counts outward from the X light barrier (the loaded
  // position), Z counts upward from the plate toward the press's bumper.
  MaxLBPositionZ = 30000;
  FinalPositionZ = 26000;
  LoadPositionX = 0;
  PressPositionZ = 12000;
  ReleasePositionZ = 30000;
  UnloadPositionX = 42000;
  BarcodePositionX = 21000;
  MaxAbweichungLBZ = 100;
  MaxAbweichungLBX = 50;
  MaxPressForceZ = 800;
  MinBarcodeQuality = 60;
}

}  // namespace solvane
