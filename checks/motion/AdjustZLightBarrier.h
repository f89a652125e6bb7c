#pragma once

// Adjustment of the press's (Z axis) light barrier: measures where it switches
// off, three times, and while the mean lies too far from the nominal position
// holds the press there and lets the engineer turn the barrier with live
// display and beeps until a new measurement is within the limit.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/LoadingParameters.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TAdjustZLightBarrier : public TOrbCheckBase {
 public:
  TAdjustZLightBarrier(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TAdjustZLightBarrier"; }

  void InitCheck() override;
  void ExecuteCheck() override;

  std::uint8_t GetState();
  std::string GetStateAsString();
  void InitAxis();
  // True while the Z barrier is switched on.
  bool GetLBStateZ();
  void Unload();
  std::int32_t GetMaxAbweichungLBZ() const;
  std::int32_t GetMaxLBPositionZ() const;
  // One measurement of the position at which the Z barrier switches off.
  std::int32_t GetLBPositionZ();
  // Lets the engineer confirm a step through the next-step signal.
  void WaitTillNext();

  std::unique_ptr<TLoadingTTParameters> LoadingParameters;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TAdjustZLightBarrier() override;

 private:
  // Lowers Z from above until the barrier switches on; returns the position reached.
  std::int32_t RoughApproach();
  std::int32_t ReadPositionZ();
  // The engineer turns the barrier while Z stands at the nominal position.
  void AdjustmentPhase();
};

}  // namespace solvane
