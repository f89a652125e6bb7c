#pragma once

// A service panel for the two fans and the lamp: the engineer sets each fan to
// off, slow or fast and switches the lamp, and judges noise and air flow by ear
// and hand. No verdict; it runs until the engineer ends it. It needs instrument
// software 1.5 or later.

#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckFans : public TOrbCheckBase {
 public:
  // The lamp the panel switches.
  static constexpr int Lamp = 2;

  TCheckFans(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckFans"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckFans() override = default;

 private:
  // Carries out one of the engineer's buttons; other values do nothing.
  void CarryOutButton(int Button);
};

}  // namespace solvane
