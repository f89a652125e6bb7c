#pragma once

// Switches both front LEDs to red, orange or green at the engineer's command;
// a reset gives them back the indication the instrument normally shows.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckLEDs : public TOrbCheckBase {
 public:
  enum TSelection : int { SelectRed = 5, SelectOrange = 6, SelectGreen = 7 };
  // Colour codes of the LEDs.
  static constexpr TELedColor Green = 1;
  static constexpr TELedColor Red = 2;
  static constexpr TELedColor Off = 3;
  static constexpr TELedColor Orange = 5;
  static constexpr TELedColor Open = 6;

  TCheckLEDs(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckLEDs"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  void SetLED(TELedPosition Position, TELedColor Color, const std::string& Name);
  // The loading state, unmasked.
  std::uint8_t GetState();

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckLEDs() override = default;

 private:
  void SetBoth(TELedColor Color, const std::string& Name);

  // ResetCheck may come while the selection loop still sends a colour.
  TClockMutex FResponseMutex{Context().Clock};
};

}  // namespace solvane
