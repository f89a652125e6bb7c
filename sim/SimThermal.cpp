#include "sim/SimThermal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/SimSystem.h"

namespace solvane {

namespace {

// What a scenario may set. Supplies, temperatures and sensor offsets span what
// the controller's 32-bit readings carry, so a failed supply or a broken sensor
// can be shown; a reading beyond that saturates (SaturatedReading). The room
// stays a room (-20 °C to 50 °C); noise up to 10 °C or 1 V; rates up to 100 °C/s.
constexpr std::int64_t LowestReading = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t HighestReading = std::numeric_limits<std::int32_t>::max();
constexpr double HighestNoise = 1000;
constexpr std::int64_t LowestAmbient = -2000;
constexpr std::int64_t HighestAmbient = 5000;
constexpr std::int64_t HighestRate = 100000;

// A block within this much of its target has reached it.
constexpr double ReachedWithin = 50;
// Block type codes the controller knows.
constexpr std::int64_t HighestBlockType = 5;

// How far each heat sink (1, 2, electronics rack) rises above rest while the
// block holds a temperature (per 1/100 °C away from ambient), while it heats and
// while it cools; and how its fan's speed (off, slow, fast) moves its rest from
// the rest with the default fans (fan 0 off, fan 1 slow).
struct THeatsinkLoad {
  double HoldPerDegree;
  double HeatingRise;
  double CoolingRise;
  std::size_t Fan;
  std::array<double, 3> FanOffset;
};
constexpr std::array<THeatsinkLoad, 3> HeatsinkLoads = {{
    {0.03, 300, 700, 1, {400, 0, -150}},
    {0.027, 270, 630, 1, {400, 0, -150}},
    {0.01, 100, 200, 0, {0, -150, -300}},
}};

// A rate in 1/1000 °C/s as 1/100 °C per ms of clock time.
double RatePerMs(double Rate) {
  return Rate / 10000.0;
}

}  // namespace

TSimThermal::TSimThermal(TSimEnvironment& Env, TSimSystem& System) : FEnv(Env), FSystem(System) {
  FAdvancedTo = FEnv.Now();
  SetBlockStart(Ambient);
  FCover = Ambient;
  FHeatsink = HeatsinkRest;
}

void TSimThermal::SetBlockStart(double Temperature) {
  FBlock = TBlockCourse{};
  FBlock.Start = Temperature;
  FBlock.Since = FEnv.Now();
}

void TSimThermal::LoadScenario(const std::string& Key, const TScenarioSection& S) {
  if (Key == "power") {
    S.OnlyKeys({"supply_mv", "noise_mv"});
    const auto Supply = S.IntsIn("supply_mv", {SupplyMilliVolts.begin(), SupplyMilliVolts.end()}, 5,
                                 LowestReading, HighestReading);
    for (std::size_t I = 0; I < SupplyMilliVolts.size(); ++I) {
      SupplyMilliVolts[I] = Supply[I];
    }
    SupplyNoiseMilliVolts = S.RealIn("noise_mv", SupplyNoiseMilliVolts, 0, HighestNoise);
    return;
  }
  auto Rate = [&](const char* Field, std::int64_t Current) {
    return S.IntIn(Field, Current, 1, HighestRate);
  };
  auto Temperature = [&](const char* Field, double Current) {
    return static_cast<double>(
        S.IntIn(Field, static_cast<std::int64_t>(Current), LowestReading, HighestReading));
  };
  auto Offset = [&](const char* Field, std::int64_t Current) {
    return S.IntIn(Field, Current, LowestReading, HighestReading);
  };
  if (Key == "thermal") {
    S.OnlyKeys({"ambient", "block", "block_stuck_at", "monitor1_offset", "monitor2_offset",
                "max_heating_rate", "max_cooling_rate", "heatsink1", "heatsink2", "heatsink_pcb",
                "sensor_noise", "block_type"});
    Advance(FEnv.Now());
    Ambient = static_cast<double>(
        S.IntIn("ambient", static_cast<std::int64_t>(Ambient), LowestAmbient, HighestAmbient));
    if (S.Has("ambient") || S.Has("block")) {
      SetBlockStart(Temperature("block", Ambient));
    }
    if (S.Has("block_stuck_at")) {
      BlockStuckAt = static_cast<std::int64_t>(Temperature("block_stuck_at", 0));
    }
    Monitor1Offset = Offset("monitor1_offset", Monitor1Offset);
    Monitor2Offset = Offset("monitor2_offset", Monitor2Offset);
    MaxHeatingRate = Rate("max_heating_rate", MaxHeatingRate);
    MaxCoolingRate = Rate("max_cooling_rate", MaxCoolingRate);
    const char* Sinks[] = {"heatsink1", "heatsink2", "heatsink_pcb"};
    for (std::size_t I = 0; I < HeatsinkRest.size(); ++I) {
      HeatsinkRest[I] = Temperature(Sinks[I], HeatsinkRest[I]);
      FHeatsink[I] = HeatsinkTarget(I, FEnv.Now());
    }
    SensorNoise = S.RealIn("sensor_noise", SensorNoise, 0, HighestNoise);
    FSystem.BlockType = static_cast<std::uint8_t>(S.IntIn("block_type", FSystem.BlockType, 0, 255));
    return;
  }
  if (Key == "cover") {
    S.OnlyKeys({"temperature", "setpoint", "heating_rate", "heater_defective", "sensor_offset"});
    Advance(FEnv.Now());
    if (S.Has("temperature")) {
      FCover = Temperature("temperature", FCover);
    }
    CoverSetpoint = Temperature("setpoint", CoverSetpoint);
    CoverHeatingRate = Rate("heating_rate", CoverHeatingRate);
    CoverHeaterDefective = S.Bool("heater_defective", CoverHeaterDefective);
    CoverSensorOffset = Offset("sensor_offset", CoverSensorOffset);
    return;
  }
  // "fans"
  S.OnlyKeys({"fan0", "fan1"});
  Advance(FEnv.Now());
  const char* Fans[] = {"fan0", "fan1"};
  for (std::size_t I = 0; I < FanSpeed.size(); ++I) {
    const std::int64_t Speed = S.Int(Fans[I], FanSpeed[I]);
    if (Speed < 0 || Speed > 2) {
      throw EScenarioError(S.FieldPath(Fans[I]) + ": expected 0 (off), 1 (slow) or 2 (fast)");
    }
    FanSpeed[I] = static_cast<int>(Speed);
  }
  for (std::size_t I = 0; I < FHeatsink.size(); ++I) {
    FHeatsink[I] = HeatsinkTarget(I, FEnv.Now());
  }
}

std::int32_t TSimThermal::Noisy(double Value, double StdDev) {
  return SaturatedReading(Value + FEnv.Noise(StdDev));
}

double TSimThermal::BlockAt(TClockMs T) const {
  if (BlockStuckAt) {
    return static_cast<double>(*BlockStuckAt);
  }
  if (!FBlock.Controlled) {
    return Ambient + (FBlock.Start - Ambient) * std::exp(-(T - FBlock.Since) / BlockDriftTau);
  }
  if (T >= FBlock.RampEnds) {
    return FBlock.Target;
  }
  const double Direction = FBlock.Target >= FBlock.Start ? 1.0 : -1.0;
  return FBlock.Start + Direction * FBlock.RatePerMs * (T - FBlock.Since);
}

double TSimThermal::HeatsinkTarget(std::size_t Index, TClockMs T) const {
  const THeatsinkLoad& L = HeatsinkLoads[Index];
  double Target = HeatsinkRest[Index] + L.FanOffset[static_cast<std::size_t>(FanSpeed[L.Fan])];
  if (FBlock.Controlled) {
    Target += L.HoldPerDegree * std::fabs(FBlock.Target - Ambient);
    if (T < FBlock.RampEnds) {
      Target += FBlock.Target >= FBlock.Start ? L.HeatingRise : L.CoolingRise;
    }
  }
  return Target;
}

void TSimThermal::Advance(TClockMs T) {
  if (T <= FAdvancedTo) {
    return;
  }
  const auto Drift = [&](double From, double Tau, double Toward, TClockMs Dt) {
    return Toward + (From - Toward) * std::exp(-Dt / Tau);
  };
  const TClockMs CoverDt = T - FAdvancedTo;
  if (FCoverOn && !CoverHeaterDefective && FCover < CoverSetpoint) {
    FCover = std::min(CoverSetpoint,
                      FCover + RatePerMs(static_cast<double>(CoverHeatingRate)) * CoverDt);
  } else if (FCoverOn && !CoverHeaterDefective) {
    FCover = std::max(CoverSetpoint, Drift(FCover, CoverCoolingTau, Ambient, CoverDt));
  } else {
    FCover = Drift(FCover, CoverCoolingTau, Ambient, CoverDt);
  }
  // The heat sinks' load changes where a ramp ends: integrate piece by piece.
  while (FAdvancedTo < T) {
    TClockMs End = T;
    if (FBlock.Controlled && FAdvancedTo < FBlock.RampEnds && FBlock.RampEnds < T) {
      End = FBlock.RampEnds;
    }
    for (std::size_t I = 0; I < FHeatsink.size(); ++I) {
      FHeatsink[I] = Drift(FHeatsink[I], I == 2 ? HeatsinkPCBTau : HeatsinkTau,
                           HeatsinkTarget(I, FAdvancedTo), End - FAdvancedTo);
    }
    FAdvancedTo = End;
  }
}

double TSimThermal::BlockTemperature() {
  return BlockAt(FEnv.Now());
}

double TSimThermal::HeatsinkTemperature(std::size_t Index) {
  Advance(FEnv.Now());
  return FHeatsink.at(Index);
}

double TSimThermal::CoverTemperature() {
  Advance(FEnv.Now());
  return FCover;
}

// Supplies and every temperature sensor, read now.
TSimAnswer TSimThermal::InternalState() {
  const TClockMs Now = FEnv.Now();
  Advance(Now);
  TInternalStateReply R;
  for (std::size_t I = 0; I < SupplyMilliVolts.size(); ++I) {
    R.SupplyVoltages[I] = Noisy(static_cast<double>(SupplyMilliVolts[I]), SupplyNoiseMilliVolts);
  }
  const double Block = BlockAt(Now);
  R.BlockTemp = Noisy(Block, SensorNoise);
  R.MonitorTemp1 = Noisy(Block + static_cast<double>(Monitor1Offset), SensorNoise);
  R.MonitorTemp2 = Noisy(Block + static_cast<double>(Monitor2Offset), SensorNoise);
  R.CoverTemp = Noisy(FCover + static_cast<double>(CoverSensorOffset), SensorNoise);
  R.HeatsinkTemp1 = Noisy(FHeatsink[0], SensorNoise);
  R.HeatsinkTemp2 = Noisy(FHeatsink[1], SensorNoise);
  R.HeatsinkPCBTemp = Noisy(FHeatsink[2], SensorNoise);
  TSimAnswer A;
  A.Reply = ToLinkReply(R);
  A.Duration = 60;
  return A;
}

// The block ramps from where it stands to the target at the rate it can; a
// block that cannot get there answers with the error flag once the controller gives up.
TSimAnswer TSimThermal::BlockOn(const TLinkArgs& Args) {
  const auto Rate = IntArg(Args, 0, "ThermoBlockOn");
  const auto Target = IntArg(Args, 1, "ThermoBlockOn");
  const auto Time = IntArg(Args, 2, "ThermoBlockOn");
  const auto Type = IntArg(Args, 3, "ThermoBlockOn");
  const auto Option = IntArg(Args, 4, "ThermoBlockOn");
  TSimAnswer A;
  A.Duration = 20;
  if (Rate <= 0 || Target < 0 || Target > HighestBlockTarget || Time < 0 || Type < 0 ||
      Type > HighestBlockType || Option < 0) {
    A.Reply.Common = {true, 20,
                      "ThermoBlockOn: rate, target, time, block type or option out of range"};
    return A;
  }
  const TClockMs Now = FEnv.Now();
  Advance(Now);
  const double From = BlockAt(Now);
  const double Distance = std::fabs(static_cast<double>(Target) - From);
  const bool Heating = static_cast<double>(Target) >= From;
  const double Possible =
      static_cast<double>(std::min(Rate, Heating ? MaxHeatingRate : MaxCoolingRate));
  const TClockMs Planned = Distance / RatePerMs(static_cast<double>(Rate));
  const TClockMs GiveUp = Planned + RampGiveUpMs;
  TClockMs Needed = Distance / RatePerMs(Possible);
  if (BlockStuckAt) {
    Needed = Distance <= ReachedWithin ? 0 : Forever;
  }
  // A block that does not move counts as ramping until the controller gives up.
  FBlock = TBlockCourse{true,
                        From,
                        Now,
                        static_cast<double>(Target),
                        RatePerMs(Possible),
                        Now + (BlockStuckAt ? std::min(Needed, GiveUp) : Needed)};
  if (Needed > GiveUp) {
    A.Reply.Common = {true, 21,
                      "the block did not reach " + std::to_string(Target) + " (1/100 °C) in time"};
    A.Duration = GiveUp;
    return A;
  }
  A.Duration = Needed;
  return A;
}

void TSimThermal::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TCtrlBlockThermoCycler.GetInternalState",
      [this](const TLinkArgs&) { return InternalState(); });
  Add("TCtrlBlockThermoCycler.GetCounter", [this](const TLinkArgs& Args) {
    const auto Counter = IntArg(Args, 0, "GetCounter");
    TSimAnswer A;
    A.Duration = 20;
    A.Reply = ToLinkReply(TCounterReply{Counter == 6 ? std::int64_t{FSystem.BlockType} : 0});
    return A;
  });
  Add("TCtrlBlockThermoCycler.ThermoBlockOn",
      [this](const TLinkArgs& Args) { return BlockOn(Args); });
  Add("TCtrlBlockThermoCycler.ThermoBlockOff", [this](const TLinkArgs&) {
    const TClockMs Now = FEnv.Now();
    Advance(Now);
    const double From = BlockAt(Now);
    FBlock = TBlockCourse{};
    FBlock.Start = From;
    FBlock.Since = Now;
    return TSimAnswer{{}, 20};
  });
  Add("TCtrlBlockThermoCycler.GetCoverTemp", [this](const TLinkArgs&) {
    Advance(FEnv.Now());
    TSimAnswer A;
    A.Reply = ToLinkReply(
        TCoverTempReply{Noisy(FCover + static_cast<double>(CoverSensorOffset), SensorNoise)});
    A.Duration = 20;
    return A;
  });
  Add("TModuleBlockThermoCycler.CoverHeaterOnAsync", [this](const TLinkArgs&) {
    Advance(FEnv.Now());
    FCoverOn = true;
    return TSimAnswer{{}, 30};
  });
  Add("TModuleBlockThermoCycler.CoverHeaterOffAsync", [this](const TLinkArgs&) {
    Advance(FEnv.Now());
    FCoverOn = false;
    return TSimAnswer{{}, 30};
  });
  Add("TCtrlBlockThermoCycler.SetFan", [this](const TLinkArgs& Args) {
    const auto Fan = IntArg(Args, 0, "SetFan");
    const auto Speed = IntArg(Args, 1, "SetFan");
    TSimAnswer A;
    A.Duration = 30;
    if (Fan < 0 || Fan > 1 || Speed < 0 || Speed > 2) {
      A.Reply.Common = {
          true, 22, "SetFan: no fan " + std::to_string(Fan) + " or speed " + std::to_string(Speed)};
      return A;
    }
    Advance(FEnv.Now());
    FanSpeed[static_cast<std::size_t>(Fan)] = static_cast<int>(Speed);
    return A;
  });
}

}  // namespace solvane
