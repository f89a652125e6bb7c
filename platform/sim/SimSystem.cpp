#include "platform/sim/SimSystem.h"

#include <cmath>
#include <cstdlib>

namespace solvane {

namespace {
// A system data item as a number in hundredths: its leading decimal number
// ("1.5.0" gives 150, "2711" gives 271100), 0 when it has none.
std::int64_t Hundredths(const std::string& Text) {
  return std::llround(std::strtod(Text.c_str(), nullptr) * 100);
}
}  // namespace

void TSimSystem::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"software_version", "serial_number", "eeprom_structure_type", "loading_state",
              "lamp_state", "system_state"});
  SoftwareVersion = S.Text("software_version", SoftwareVersion);
  SerialNumber = S.Text("serial_number", SerialNumber);
  EepromStructureType = S.Int("eeprom_structure_type", EepromStructureType);
  LoadingState = static_cast<std::uint8_t>(S.Int("loading_state", LoadingState));
  if (S.Has("lamp_state")) {
    const std::int64_t Byte = S.Int("lamp_state", LampState);
    if (Byte < 0 || Byte > 255) {
      throw EScenarioError(S.FieldPath("lamp_state") + ": a state byte runs from 0 to 255");
    }
    LampState = static_cast<std::uint8_t>(Byte);
    LampStateFromScenario = true;
  }
  SystemState = static_cast<std::uint8_t>(S.Int("system_state", SystemState));
}

void TSimSystem::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TModuleResourceServer.InitModules", [](const TLinkArgs& Args) {
    for (std::size_t I = 0; I < 6; ++I) {
      BoolArg(Args, I, "InitModules");
    }
    // Preparing the modules takes the instrument a moment.
    return TSimAnswer{{}, 400};
  });
  Add("TModuleResourceServer.GetAllInstrumentStates", [this](const TLinkArgs&) {
    if (RefreshLamp) {
      RefreshLamp();
    }
    TSimAnswer A;
    A.Reply.Set("LoadingState", std::int64_t{LoadingState});
    A.Reply.Set("LampState", std::int64_t{LampState});
    A.Reply.Set("SystemState", std::int64_t{SystemState});
    A.Duration = 20;
    return A;
  });
  Add("TModuleDataServer.GetInstrumentSystemData", [this](const TLinkArgs& Args) {
    const auto Item = IntArg(Args, 0, "GetInstrumentSystemData");
    TSimAnswer A;
    A.Duration = 20;
    std::string Text;
    switch (Item) {
      case 1:
        Text = SoftwareVersion;
        break;
      case 2:
        Text = SerialNumber;
        break;
      default:
        A.Reply.Common = {true, 2, "unknown system data item " + std::to_string(Item)};
    }
    // Every item comes as a number in hundredths first, then as its text.
    A.Reply.Set("Number", Hundredths(Text));
    A.Reply.Set("Value", Text);
    return A;
  });
  Add("TCtrlDetectionControl.GetEEPROMStructureType", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply.Set("StructureType", EepromStructureType);
    A.Duration = 20;
    return A;
  });
  Add("TModuleResourceServer.GetInstrumentDevelopmentFlag", [this](const TLinkArgs& Args) {
    const auto Flag = static_cast<int>(IntArg(Args, 0, "GetInstrumentDevelopmentFlag"));
    TSimAnswer A;
    A.Reply.Set("Value", DevelopmentFlags.count(Flag) ? DevelopmentFlags.at(Flag) : 0);
    A.Duration = 20;
    return A;
  });
  Add("TModuleResourceServer.SetInstrumentDevelopmentFlag", [this](const TLinkArgs& Args) {
    const auto Flag = static_cast<int>(IntArg(Args, 0, "SetInstrumentDevelopmentFlag"));
    DevelopmentFlags[Flag] = IntArg(Args, 1, "SetInstrumentDevelopmentFlag");
    return TSimAnswer{{}, 20};
  });
}

}  // namespace solvane
