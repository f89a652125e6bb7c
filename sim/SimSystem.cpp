#include "sim/SimSystem.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace solvane {

namespace {
// A system data item as a number in hundredths: its leading decimal number
// ("1.5.0" gives 150, "2711" gives 271100), 0 when it has none.
std::int64_t Hundredths(const std::string& Text) {
  // A text whose number exceeds what the field carries ("1e400") counts as having none.
  constexpr double Largest = 1e15;
  const double Value = std::strtod(Text.c_str(), nullptr) * 100;
  return std::isfinite(Value) && std::fabs(Value) <= Largest ? std::llround(Value) : 0;
}

int FlagArg(const TLinkArgs& Args, const char* Command) {
  const auto Flag = IntArg(Args, 0, Command);
  if (!std::in_range<int>(Flag)) {
    throw ECommandError(std::string("\"") + Command + "\": no development flag " +
                        std::to_string(Flag));
  }
  return static_cast<int>(Flag);
}
}  // namespace

void TSimSystem::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"software_version", "serial_number", "eeprom_structure_type", "loading_state",
              "lamp_state", "system_state"});
  SoftwareVersion = S.Text("software_version", SoftwareVersion);
  SerialNumber = S.Text("serial_number", SerialNumber);
  EepromStructureType = S.IntIn("eeprom_structure_type", EepromStructureType, 0, 255);
  auto Byte = [&](const char* Key, std::uint8_t Current) {
    return static_cast<std::uint8_t>(S.IntIn(Key, Current, 0, 255));
  };
  LoadingState = Byte("loading_state", LoadingState);
  if (S.Has("lamp_state")) {
    LampState = Byte("lamp_state", LampState);
    LampStateFromScenario = true;
  }
  SystemState = Byte("system_state", SystemState);
}

std::uint8_t TSimSystem::LampStateNow() const {
  return LampStateFromScenario || !LampStateOfLamp ? LampState : LampStateOfLamp();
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
    if (BeforeStatesRead) {
      BeforeStatesRead();
    }
    TInstrumentStatesReply States;
    States.WithLoadingState(LoadingState)
        .WithLampState(LampStateNow())
        .WithBlockType(BlockType)
        .WithSystemState(SystemState);
    States.SerialNumber = SerialNumber;
    TSimAnswer A;
    A.Reply = ToLinkReply(States);
    A.Duration = 20;
    return A;
  });
  Add("TModuleDataServer.GetInstrumentSystemData", [this](const TLinkArgs& Args) {
    const auto Item = IntArg(Args, 0, "GetInstrumentSystemData");
    TSimAnswer A;
    A.Duration = 20;
    TCommonResp Common;
    std::string Text;
    switch (Item) {
      case 1:
        Text = SoftwareVersion;
        break;
      case 2:
        Text = SerialNumber;
        break;
      default:
        Common = {true, 2, "unknown system data item " + std::to_string(Item)};
    }
    // Every item comes as a number in hundredths first, then as its text.
    A.Reply = ToLinkReply(TSystemDataReply{Hundredths(Text), Text}, std::move(Common));
    return A;
  });
  Add("TCtrlDetectionControl.GetEEPROMStructureType", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply = ToLinkReply(TEepromStructureTypeReply{EepromStructureType});
    A.Duration = 20;
    return A;
  });
  Add("TModuleResourceServer.GetInstrumentDevelopmentFlag", [this](const TLinkArgs& Args) {
    const int Flag = FlagArg(Args, "GetInstrumentDevelopmentFlag");
    TSimAnswer A;
    A.Reply = ToLinkReply(
        TDevelopmentFlagReply{DevelopmentFlags.count(Flag) ? DevelopmentFlags.at(Flag) : 0});
    A.Duration = 20;
    return A;
  });
  Add("TModuleResourceServer.SetInstrumentDevelopmentFlag", [this](const TLinkArgs& Args) {
    const int Flag = FlagArg(Args, "SetInstrumentDevelopmentFlag");
    DevelopmentFlags[Flag] = IntArg(Args, 1, "SetInstrumentDevelopmentFlag");
    return TSimAnswer{{}, 20};
  });
}

}  // namespace solvane
