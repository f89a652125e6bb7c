#pragma once

// The lamp panel: the lamp's state is shown once a second from construction on,
// and the engineer switches the lamp on (5) and off (6) as often as wanted until
// ending the check. It judges nothing and gives no verdict.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckLamp : public TOrbCheckBase {
 public:
  static constexpr TClockMs LampInterval = 1000;
  static constexpr int ButtonSwitchOn = 5;
  static constexpr int ButtonSwitchOff = 6;
  static constexpr int SwitchOnTimeOut = 130;

  TCheckLamp(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckLamp"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  // The lamp byte, unmasked, read through the worker's response.
  std::uint8_t GetState();
  // Its display word, read through R.
  std::string GetStateAsString(TResponseObject& R);
  std::string GetStateAsString() { return GetStateAsString(Response()); }

  // The timer's handler: shows the lamp state.
  void doCheckLampTimer();

  std::unique_ptr<TTimer> LampTimer;

 private:
  // The timer reads with a response of its own, so its queries and the worker's
  // lamp commands never share one.
  TResponseObject LampTimerResponse;

 protected:
  ~TCheckLamp() override;
};

}  // namespace solvane
