#pragma once

// Shows whether the drawer's load button is pressed, and beeps while it is.

#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckLoadButton : public TOrbCheckBase {
 public:
  TCheckLoadButton(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckLoadButton"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  // Timer callback: reads the load button.
  void DoLoadButtonTimer();

  std::unique_ptr<TTimer> SwitchTimer;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckLoadButton() override;
};

}  // namespace solvane
