#include "platform/sim/SimSystem.h"

namespace solvane {

void TSimSystem::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"software_version", "serial_number", "eeprom_structure_type", "loading_state",
              "lamp_state"});
  SoftwareVersion = S.Text("software_version", SoftwareVersion);
  SerialNumber = S.Text("serial_number", SerialNumber);
  EepromStructureType = S.Int("eeprom_structure_type", EepromStructureType);
  LoadingState = static_cast<std::uint8_t>(S.Int("loading_state", LoadingState));
  LampState = static_cast<std::uint8_t>(S.Int("lamp_state", LampState));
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
    TSimAnswer A;
    A.Reply.Set("LoadingState", std::int64_t{LoadingState});
    A.Reply.Set("LampState", std::int64_t{LampState});
    A.Duration = 20;
    return A;
  });
  Add("TModuleDataServer.GetInstrumentSystemData", [this](const TLinkArgs& Args) {
    const auto Item = IntArg(Args, 0, "GetInstrumentSystemData");
    TSimAnswer A;
    A.Duration = 20;
    switch (Item) {
      case 1:
        A.Reply.Set("Value", SoftwareVersion);
        break;
      case 2:
        A.Reply.Set("Value", SerialNumber);
        break;
      default:
        A.Reply.Common = {true, 2, "unknown system data item " + std::to_string(Item)};
        A.Reply.Set("Value", std::string());
    }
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
