#pragma once

// The reference-channel detector's EEPROM: what the writes put into it is what
// the instrument gives back when its filter set is read (the detection unit's
// filter data, the system's EEPROM structure type). A write-protected EEPROM
// refuses every write with an error in its answer.

#include "sim/SimDetection.h"
#include "sim/SimInstrument.h"
#include "sim/SimSystem.h"

namespace solvane {

class TSimEeprom final : public TSimModel {
 public:
  static constexpr TClockMs WriteMs = 25;
  static constexpr std::int64_t HighestStructureType = 255;

  TSimEeprom(TSimDetection& Detection, TSimSystem& System)
      : FDetection(Detection), FSystem(System) {}

  std::vector<std::string> ScenarioKeys() const override { return {"eeprom"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  bool WriteProtected = false;

 private:
  TSimAnswer SetFilter(const TLinkArgs& Args, std::vector<TSimFilter>& Wheel, const char* Command);
  TSimDetection& FDetection;
  TSimSystem& FSystem;
};

}  // namespace solvane
