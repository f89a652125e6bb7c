#pragma once

// Locks and unlocks the door magnet at the engineer's command and shows the
// door switch reading.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckDoorLock : public TOrbCheckBase {
 public:
  enum TSelection : int { SelectLock = 5, SelectUnlock = 6 };

  TCheckDoorLock(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckDoorLock"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  std::int64_t GetDoorSwitchState();
  // Timer callback: reads the door switch.
  void DoDoorSwitchTimer();

  std::unique_ptr<TTimer> SwitchTimer;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckDoorLock() override;
};

}  // namespace solvane
