#pragma once

// The lamp and what watches it: the lamp with its warm-up and its stability, the
// lamp counters and the lamp exchange, the reference-channel detector behind the
// excitation wheel, and the filter wheels' service mode.
//
// Switched on, the lamp warms up ("Warmup", status bit 2) for WarmUpMs, is then
// on ("On") and becomes stable (status bit 4) StableAfterMs later, unless it never
// does. The reference channel reads the dark offset plus the lamp's light through
// the excitation filter in place (its transmission), scaled by the integration
// time, with seeded noise, saturating at 65535. Everything follows the one clock.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/SimAccess.h"
#include "sim/SimDetection.h"
#include "sim/SimInstrument.h"
#include "sim/SimSystem.h"

namespace solvane {

class TSimOptics final : public TSimModel {
 public:
  static constexpr std::int64_t RefChannelMax = 65535;
  // The integration time the lamp level is given for (the instrument's unit, 10 ms).
  static constexpr std::int64_t ReferenceIntTime = 10;
  static constexpr std::int64_t MaxIntTime = 1000;
  static constexpr int ErrorIntTimeOutOfRange = 30;
  static constexpr int ErrorNotInServiceMode = 32;

  TSimOptics(TSimEnvironment& Env, TSimSystem& System, TSimDetection& Detection,
             TSimAccess& Access);

  std::vector<std::string> ScenarioKeys() const override {
    return {"lamp", "reference_channel", "wheels"};
  }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // --- The lamp.
  bool Switched = true;            // the lamp is switched on
  TClockMs SwitchedOnAt = 0;       // when it was
  TClockMs WarmUpMs = 60000;       // "Warmup" until then
  TClockMs StableAfterMs = 90000;  // stable this long after it is on
  bool NeverStable = false;
  bool StateHighBit = false;  // the state byte carries bit 7
  // What GetLampStatus answers whatever the lamp does (a status register that no
  // longer follows the lamp); none: the lamp's own bits.
  std::optional<std::int64_t> ReportedStatus;
  double Level = 40000;             // reference counts of the stable lamp, full transmission
  double NoisePercent = 0.15;       // reading noise, relative
  double UnstableNoisePercent = 3;  // a lamp that never becomes stable flickers this much
  double DriftPercentPerMinute = 0;
  // The drift counts from when the lamp became stable, or from when the lamp's
  // scenario was loaded, whichever is later.
  TClockMs DriftOrigin = 0;
  std::int32_t NewLampIntensity1 = 6100;  // the counters after a lamp exchange
  std::int32_t NewLampIntensity2 = 6300;

  // --- The reference channel.
  double DarkCounts = 2;
  double DarkNoise = 0.5;
  // Per-mille transmission of each excitation position (0 is the dark position).
  std::array<std::int64_t, TSimDetection::Positions> Transmission = {0, 450, 550, 750, 600, 850};
  std::int64_t IntTime = ReferenceIntTime;

  // The lamp-state byte now (with bit 7 when StateHighBit).
  std::uint8_t LampStateByte() const;
  // GetLampStatus bits now.
  std::int64_t LampStatusBits() const;
  // The reference-channel reading now, with noise.
  std::int64_t ReferenceReading();

 private:
  enum class TPhase { Off, WarmingUp, Settling, Stable, Unstable };
  TPhase Phase() const;
  // The lamp's light now, without the reading noise.
  double LampLevel() const;
  void SwitchOn();
  void SwitchOff();
  // Time until the lamp is on (0 when it is).
  TClockMs TimeUntilOn() const;
  void LoadLamp(const TScenarioSection& S);
  void LoadReferenceChannel(const TScenarioSection& S);
  void LoadWheels(const TScenarioSection& S);
  void RegisterLamp(const std::function<void(const std::string&, TSimHandler)>& Add);
  void RegisterDetector(const std::function<void(const std::string&, TSimHandler)>& Add);
  void RegisterWheels(const std::function<void(const std::string&, TSimHandler)>& Add);

  TSimEnvironment& FEnv;
  TSimSystem& FSystem;
  TSimDetection& FDetection;
  TSimAccess& FAccess;
};

}  // namespace solvane
