#include "sim/SimEeprom.h"

namespace solvane {

namespace {

TSimAnswer Written() {
  return TSimAnswer{{}, TSimEeprom::WriteMs};
}

TSimAnswer RefusedEepromCommand(int Code, const std::string& Text) {
  TSimAnswer A = Written();
  A.Reply.Common = {true, Code, Text};
  return A;
}

bool IsWheelPosition(std::int64_t Position) {
  return Position >= 0 && Position < TSimDetection::Positions;
}

}  // namespace

void TSimEeprom::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"write_protected"});
  WriteProtected = S.Bool("write_protected", WriteProtected);
}

TSimAnswer TSimEeprom::SetFilter(const TLinkArgs& Args, std::vector<TSimFilter>& Wheel,
                                 const char* Command) {
  std::array<std::int64_t, 11> V{};
  for (std::size_t I = 0; I < V.size(); ++I) {
    V[I] = IntArg(Args, I, Command);
  }
  if (!IsWheelPosition(V[0]) || static_cast<std::size_t>(V[0]) >= Wheel.size()) {
    return RefusedEepromCommand(3, "no filter position " + std::to_string(V[0]));
  }
  TSimFilter& F = Wheel[static_cast<std::size_t>(V[0])];
  F.WaveLength = V[1];
  F.BandWidth = V[2];
  F.Type = V[3];
  F.Date = V[4];
  for (std::size_t P = 0; P < F.FlatField.size(); ++P) {
    F.FlatField.at(P) = V.at(5 + P);
  }
  return Written();
}

void TSimEeprom::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  // Every write is refused while the EEPROM is write protected.
  auto Guarded = [this, &Add](const char* Command, TSimHandler Handler) {
    Add(std::string("TCtrlDetectionControl.") + Command,
        [this, Handler = std::move(Handler)](const TLinkArgs& Args) {
          return WriteProtected ? RefusedEepromCommand(9, "EEPROM write protected") : Handler(Args);
        });
  };
  Guarded("SetEEPROMStructureType", [this](const TLinkArgs& Args) {
    const auto Type = IntArg(Args, 0, "SetEEPROMStructureType");
    if (Type < 0 || Type > HighestStructureType) {
      return RefusedEepromCommand(3, "no EEPROM structure type " + std::to_string(Type));
    }
    FSystem.EepromStructureType = Type;
    return Written();
  });
  Guarded("SetFluorScalingFactor", [this](const TLinkArgs& Args) {
    FDetection.FluorScalingFactor = IntArg(Args, 0, "SetFluorScalingFactor");
    return Written();
  });
  Guarded("SetMarkerDetectionFilter", [this](const TLinkArgs& Args) {
    const auto Ex = IntArg(Args, 0, "SetMarkerDetectionFilter");
    const auto Em = IntArg(Args, 1, "SetMarkerDetectionFilter");
    if (!IsWheelPosition(Ex) || !IsWheelPosition(Em)) {
      return RefusedEepromCommand(3, "a wheel position runs from 0 to 5");
    }
    FDetection.CoverMarkerExPosition = Ex;
    FDetection.CoverMarkerEmPosition = Em;
    return Written();
  });
  Guarded("SetLampIntFilter", [this](const TLinkArgs& Args) {
    const auto Ex = IntArg(Args, 0, "SetLampIntFilter");
    if (!IsWheelPosition(Ex)) {
      return RefusedEepromCommand(3, "a wheel position runs from 0 to 5");
    }
    FDetection.LampIntFilterPosition = Ex;
    FDetection.LampMinIntensity = IntArg(Args, 1, "SetLampIntFilter");
    return Written();
  });
  Guarded("SetEXFilterParameter", [this](const TLinkArgs& Args) {
    return SetFilter(Args, FDetection.ExFilters, "SetEXFilterParameter");
  });
  Guarded("SetEMFilterParameter", [this](const TLinkArgs& Args) {
    return SetFilter(Args, FDetection.EmFilters, "SetEMFilterParameter");
  });
  Guarded("SetRefChnFactor", [this](const TLinkArgs& Args) {
    for (std::size_t I = 0; I < 6 && I < FDetection.ExFilters.size(); ++I) {
      FDetection.ExFilters[I].RefChannelFactor = IntArg(Args, I, "SetRefChnFactor");
    }
    return Written();
  });
}

}  // namespace solvane
