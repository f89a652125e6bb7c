#pragma once

// Adjustment of the drawer's (X axis) light barrier: with the magnet released
// and the press down on the plate, the engineer turns the barrier while every
// change of its state is shown and sounded; at the end the press goes to its
// final position and the check waits for the door to be closed.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/LoadingParameters.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TAdjustXLightBarrier : public TOrbCheckBase {
 public:
  TAdjustXLightBarrier(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TAdjustXLightBarrier"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  std::uint8_t GetState();
  std::string GetStateAsString();
  void InitAxis();
  // True while the X barrier is switched on.
  bool GetLBStateX();
  void Unload();
  // The X displacement the press causes when it comes down on the plate.
  std::int32_t GetLBPositionDifferenceX();
  std::int32_t GetMaxAbweichungLBX() const;

  std::unique_ptr<TLoadingTTParameters> LoadingParameters;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TAdjustXLightBarrier() override;

 private:
  std::int32_t ReadPositionX();
  // The engineer turns the barrier until confirming with next; false when the
  // engineer ended the check instead.
  bool AdjustmentPhase();
};

}  // namespace solvane
