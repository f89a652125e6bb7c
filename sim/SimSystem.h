#pragma once

// The instrument as a whole: identity, software level, the module states, the
// development flags and module initialisation.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/instrument/Vocabulary.h"
#include "sim/SimInstrument.h"

namespace solvane {

class TSimSystem final : public TSimModel {
 public:
  explicit TSimSystem(TSimEnvironment& Env) : FEnv(Env) {}

  std::vector<std::string> ScenarioKeys() const override { return {"system"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  std::string SoftwareVersion = "1.5.0";
  std::string SerialNumber = "2711";
  std::int64_t EepromStructureType = 2;
  std::uint8_t LoadingState = LoadingCode::Closed;
  // The lamp-state byte a scenario sets; it stands until the lamp is next switched.
  // Otherwise the lamp model (TSimOptics) tells the byte through LampStateOfLamp.
  std::uint8_t LampState = LampCode::On;
  bool LampStateFromScenario = false;
  std::function<std::uint8_t()> LampStateOfLamp;
  // The lamp-state byte as it is now, as the instrument states report it and the
  // engineer sees it.
  std::uint8_t LampStateNow() const;
  // The block type code: 1, 2 and 4 are 384-well blocks, 3 and 5 96-well blocks, 0 unknown.
  std::uint8_t BlockType = 3;
  std::map<int, std::int64_t> DevelopmentFlags;
  // Brings the module states up to date before they are read (the drawer's
  // loading state changes once its moves have arrived).
  std::function<void()> BeforeStatesRead;
  // A further byte of the instrument states; the cover heater panel shows system
  // data item 1 when it is 2, item 2 otherwise.
  std::uint8_t SystemState = 0;

 private:
  // For state that follows the clock; the lamp is TSimOptics'.
  [[maybe_unused]] TSimEnvironment& FEnv;
};

}  // namespace solvane
