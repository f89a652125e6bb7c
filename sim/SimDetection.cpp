#include "sim/SimDetection.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/instrument/CamReplies.h"

namespace solvane {

namespace {
// Wavelengths in nm that a filter can carry.
constexpr std::int64_t HighestWaveLength = 2000;
// The basic flat-field parameters of excitation filter 0 after calibration.
constexpr std::array<std::int64_t, 6> CalibratedBasic = {1004, 997, 1002, 999, 1001, 998};
// The filter set and the software (major, minor) the extended flat-field table belongs to.
constexpr const char* ExtendedFilterSet = "VT730 II";
constexpr std::pair<int, int> ExtendedSoftware = {1, 5};

TSimFilter Filter(std::int64_t WaveLength, std::int64_t BandWidth, std::int64_t RefFactor = 0) {
  TSimFilter F;
  F.WaveLength = WaveLength;
  F.BandWidth = BandWidth;
  F.Type = WaveLength == 0 ? 0 : 1;
  F.Date = 20240115;
  F.RefChannelFactor = RefFactor;
  return F;
}
}  // namespace

TSimDetection::TSimDetection(TSimEnvironment& Env, const TSimSystem& System)
    : FEnv(Env), FSystem(System) {
  // Position 0 of the excitation wheel is the dark position.
  ExFilters = {Filter(0, 0),         Filter(470, 20, 980),  Filter(530, 20, 1010),
               Filter(560, 20, 995), Filter(630, 20, 1020), Filter(690, 25, 1000)};
  EmFilters = {Filter(0, 0),    Filter(520, 15), Filter(558, 15),
               Filter(610, 15), Filter(640, 15), Filter(682, 15)};
}

void TSimDetection::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"filter_set", "ex_wavelengths", "em_wavelengths", "ex_position", "em_position",
              "lamp_min_intensity", "lamp_int_filter_position", "marker_ex_position",
              "marker_em_position", "flat_field_fault"});
  FilterSet = S.Text("filter_set", FilterSet);
  auto Wavelengths = [&](const char* Key, std::vector<TSimFilter>& Wheel) {
    std::vector<std::int64_t> Current;
    for (const auto& F : Wheel) {
      Current.push_back(F.WaveLength);
    }
    const auto Values = S.IntsIn(Key, Current, Positions, 0, HighestWaveLength);
    for (std::size_t I = 0; I < Wheel.size(); ++I) {
      Wheel[I].WaveLength = Values[I];
    }
  };
  Wavelengths("ex_wavelengths", ExFilters);
  Wavelengths("em_wavelengths", EmFilters);
  auto Position = [&](const char* Key, int Current) {
    const auto P = S.Int(Key, Current);
    if (P < 0 || P >= Positions) {
      throw EScenarioError(S.FieldPath(Key) + ": a wheel position runs from 0 to 5");
    }
    return static_cast<int>(P);
  };
  ExPosition = Position("ex_position", ExPosition);
  EmPosition = Position("em_position", EmPosition);
  LampMinIntensity = S.IntIn("lamp_min_intensity", LampMinIntensity, 0, 1000000);
  LampIntFilterPosition =
      Position("lamp_int_filter_position", static_cast<int>(LampIntFilterPosition));
  CoverMarkerExPosition = Position("marker_ex_position", static_cast<int>(CoverMarkerExPosition));
  CoverMarkerEmPosition = Position("marker_em_position", static_cast<int>(CoverMarkerEmPosition));
  if (S.Has("flat_field_fault")) {
    LoadFlatFieldFault(S.Section("flat_field_fault"));
  }
}

void TSimDetection::LoadFlatFieldFault(const TScenarioSection& S) {
  S.OnlyKeys({"wheel", "filter", "parameter", "value"});
  const std::string Wheel = S.Text("wheel", "");
  if (Wheel != "ex" && Wheel != "em") {
    throw EScenarioError(S.FieldPath("wheel") + ": expected \"ex\" or \"em\"");
  }
  auto OneToSix = [&](const char* Key) {
    return static_cast<std::size_t>(S.IntIn(Key, 1, 1, 6) - 1);
  };
  const std::size_t Filter = OneToSix("filter");
  const std::size_t Parameter = OneToSix("parameter");
  if (!S.Has("value")) {
    throw EScenarioError(S.FieldPath("value") + ": required");
  }
  const auto Value = S.IntIn("value", 0, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max());
  (Wheel == "ex" ? ExFilters : EmFilters).at(Filter).FlatField.at(Parameter) = Value;
}

TEFlatFieldType TSimDetection::FactoryFlatFieldType() const {
  std::pair<int, int> Software{0, 0};
  if (std::sscanf(FSystem.SoftwareVersion.c_str(), "%d.%d", &Software.first, &Software.second) ==
          2 &&
      Software >= ExtendedSoftware && FilterSet == ExtendedFilterSet) {
    return FlatFieldExtended;
  }
  return FlatFieldBasic;
}

std::vector<std::int64_t> TSimDetection::FlatFieldOf(bool Excitation, std::size_t Position) const {
  const TSimFilter& F = (Excitation ? ExFilters : EmFilters).at(Position);
  const TFlatFieldParameter Table(FactoryFlatFieldType());
  std::vector<std::int64_t> Out;
  for (std::size_t P = 0; P < F.FlatField.size(); ++P) {
    const std::int64_t Calibrated =
        Excitation && Position == 0
            ? CalibratedBasic.at(P)
            : Table.Expected(Excitation, static_cast<int>(Position), static_cast<int>(P));
    Out.push_back(F.FlatField.at(P).value_or(Calibrated));
  }
  return Out;
}

TClockMs TSimDetection::TravelTime(int Ex, int Em) const {
  const int ExSteps = (Ex - ExPosition + Positions) % Positions;
  const int EmSteps = (Em - EmPosition + Positions) % Positions;
  return std::max(ExSteps * ExMsPerPosition, EmSteps * EmMsPerPosition) + SettleMs;
}

TSimAnswer TSimDetection::Move(int Ex, int Em) {
  TSimAnswer A;
  if (Ex < 0 || Ex >= Positions || Em < 0 || Em >= Positions) {
    A.Reply.Common = {true, ErrorPositionOutOfRange, "filter position out of range"};
    A.Duration = 10;
    return A;
  }
  if ((ExStuck && Ex != ExPosition) || (EmStuck && Em != EmPosition)) {
    A.Reply.Common = {true, ErrorWheelStuck, "filter wheel does not turn"};
    A.Duration = StuckGiveUpMs;
    return A;
  }
  A.Duration = TravelTime(Ex, Em);
  ExPosition = Ex;
  EmPosition = Em;
  return A;
}

TSimAnswer TSimDetection::ReferenceRun(bool EnterServiceMode) {
  ServiceMode = EnterServiceMode;
  TClockMs Turn = 0;
  if (!ExStuck) {
    ExPosition = 0;
    Turn = std::max(Turn, Positions * ExMsPerPosition);
  }
  if (!EmStuck) {
    EmPosition = 0;
    Turn = std::max(Turn, Positions * EmMsPerPosition);
  }
  Initialised = !ExStuck && !EmStuck;
  TSimAnswer A;
  A.Duration = Turn + SettleMs;
  if (!Initialised) {
    A.Duration = std::max(A.Duration, StuckGiveUpMs);
    A.Reply.Common = {true, ErrorWheelStuck, "filter wheel does not turn"};
  }
  return A;
}

void TSimDetection::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  // Prepares the detection module (camera, wheels, reference channel) for commands.
  Add("TModuleDetection.Init", [](const TLinkArgs&) { return TSimAnswer{{}, 100}; });
  Add("TCtrlDetectionControl.InitFilter", [this](const TLinkArgs&) { return ReferenceRun(false); });
  Add("TCtrlDetectionControl.MoveEXEMToPosition", [this](const TLinkArgs& Args) {
    const auto Ex = static_cast<int>(IntArg(Args, 0, "MoveEXEMToPosition"));
    const auto Em = static_cast<int>(IntArg(Args, 1, "MoveEXEMToPosition"));
    return Move(Ex, Em);
  });
  Add("TModuleResourceServer.GetFilters", [this](const TLinkArgs&) {
    std::vector<std::int64_t> Ex;
    std::vector<std::int64_t> Em;
    auto Append = [this](std::vector<std::int64_t>& Out, const TSimFilter& F, std::size_t Pos,
                         bool Excitation) {
      Out.insert(Out.end(),
                 {static_cast<std::int64_t>(Pos), F.WaveLength, F.BandWidth, F.Type, F.Date});
      const auto FlatField = FlatFieldOf(Excitation, Pos);
      Out.insert(Out.end(), FlatField.begin(), FlatField.end());
      if (Excitation) {
        Out.push_back(F.RefChannelFactor);
      }
    };
    for (std::size_t I = 0; I < ExFilters.size(); ++I) {
      Append(Ex, ExFilters[I], I, true);
    }
    for (std::size_t I = 0; I < EmFilters.size(); ++I) {
      Append(Em, EmFilters[I], I, false);
    }
    TSimAnswer A;
    A.Reply = ToLinkReply(TFiltersReply{FilterSet, std::move(Ex), std::move(Em),
                                        static_cast<std::int32_t>(CoverMarkerExPosition),
                                        static_cast<std::int32_t>(CoverMarkerEmPosition),
                                        static_cast<std::int32_t>(LampIntFilterPosition),
                                        static_cast<std::int32_t>(FluorScalingFactor),
                                        static_cast<std::int32_t>(LampMinIntensity), 2});
    A.Duration = 40;
    return A;
  });
}

}  // namespace solvane
