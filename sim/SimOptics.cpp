#include "sim/SimOptics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/instrument/OpticsReplies.h"
#include "platform/instrument/Vocabulary.h"

namespace solvane {

namespace {

// A lamp that has burnt for a while before the simulation starts.
constexpr TClockMs LongAgoMs = 3600000;
constexpr TClockMs SwitchMs = 50;
constexpr TClockMs QueryMs = 20;
constexpr TClockMs ExchangeMs = 500;

TSimAnswer RefusedOpticsQuery(int Code, const std::string& Text) {
  TSimAnswer A;
  A.Reply.Common = {true, Code, Text};
  A.Duration = QueryMs;
  return A;
}

}  // namespace

TSimOptics::TSimOptics(TSimEnvironment& Env, TSimSystem& System, TSimDetection& Detection,
                       TSimAccess& Access)
    : SwitchedOnAt(Env.Now() - LongAgoMs),
      DriftOrigin(Env.Now()),
      FEnv(Env),
      FSystem(System),
      FDetection(Detection),
      FAccess(Access) {
  FSystem.LampStateOfLamp = [this] { return LampStateByte(); };
}

TSimOptics::TPhase TSimOptics::Phase() const {
  if (!Switched) {
    return TPhase::Off;
  }
  const TClockMs Since = FEnv.Now() - SwitchedOnAt;
  if (Since < WarmUpMs) {
    return TPhase::WarmingUp;
  }
  if (NeverStable) {
    return TPhase::Unstable;
  }
  return Since < WarmUpMs + StableAfterMs ? TPhase::Settling : TPhase::Stable;
}

std::uint8_t TSimOptics::LampStateByte() const {
  const TPhase P = Phase();
  const std::uint8_t Code = P == TPhase::Off         ? LampCode::Off
                            : P == TPhase::WarmingUp ? LampCode::Warmup
                                                     : LampCode::On;
  return static_cast<std::uint8_t>(Code | (StateHighBit ? StateFlagBit : 0));
}

std::int64_t TSimOptics::LampStatusBits() const {
  switch (Phase()) {
    case TPhase::Off:
      return 0;
    case TPhase::Stable:
      return TLampStatusReply::LampOnBit | TLampStatusReply::LampStableBit;
    default:
      return TLampStatusReply::LampOnBit;
  }
}

double TSimOptics::LampLevel() const {
  const TClockMs Since = FEnv.Now() - SwitchedOnAt;
  switch (Phase()) {
    case TPhase::Off:
      return 0;
    case TPhase::WarmingUp:
      return Level * (0.2 + 0.7 * Since / WarmUpMs);
    case TPhase::Settling:
      return Level * (0.9 + 0.1 * (Since - WarmUpMs) / StableAfterMs);
    case TPhase::Unstable:
      return Level * 0.97;
    case TPhase::Stable:
      break;
  }
  const TClockMs StableAt = SwitchedOnAt + WarmUpMs + StableAfterMs;
  const double Minutes = (FEnv.Now() - std::max(StableAt, DriftOrigin)) / 60000.0;
  return std::max(0.0, Level * (1 + DriftPercentPerMinute / 100 * Minutes));
}

std::int64_t TSimOptics::ReferenceReading() {
  const double Noise = Phase() == TPhase::Unstable ? UnstableNoisePercent : NoisePercent;
  const auto Position = static_cast<std::size_t>(FDetection.ExPosition);
  const double Light = LampLevel() * static_cast<double>(Transmission.at(Position)) / 1000.0 *
                       static_cast<double>(IntTime) / ReferenceIntTime;
  const double Reading = DarkCounts + FEnv.Noise(DarkNoise) + Light * (1 + FEnv.Noise(Noise) / 100);
  return std::clamp<std::int64_t>(std::llround(Reading), 0, RefChannelMax);
}

void TSimOptics::SwitchOn() {
  FSystem.LampStateFromScenario = false;
  if (!Switched) {
    Switched = true;
    SwitchedOnAt = FEnv.Now();
  }
}

void TSimOptics::SwitchOff() {
  FSystem.LampStateFromScenario = false;
  Switched = false;
}

TClockMs TSimOptics::TimeUntilOn() const {
  return Phase() == TPhase::WarmingUp ? SwitchedOnAt + WarmUpMs - FEnv.Now() : 0;
}

void TSimOptics::LoadScenario(const std::string& Key, const TScenarioSection& S) {
  if (Key == "lamp") {
    LoadLamp(S);
  } else if (Key == "reference_channel") {
    LoadReferenceChannel(S);
  } else {
    LoadWheels(S);
  }
}

void TSimOptics::LoadLamp(const TScenarioSection& S) {
  S.OnlyKeys({"state", "warm_up_ms", "stable_after_ms", "never_stable", "state_high_bit", "level",
              "noise_percent", "unstable_noise_percent", "drift_percent_per_minute",
              "new_intensity_1", "new_intensity_2", "reported_status"});
  DriftOrigin = FEnv.Now();
  WarmUpMs = S.RealIn("warm_up_ms", WarmUpMs, 0, 3600000);
  StableAfterMs = S.RealIn("stable_after_ms", StableAfterMs, 0, 3600000);
  NeverStable = S.Bool("never_stable", NeverStable);
  StateHighBit = S.Bool("state_high_bit", StateHighBit);
  if (S.Has("reported_status")) {
    ReportedStatus = S.Int("reported_status", 0);
  }
  Level = S.RealIn("level", Level, 0, 1000000);
  NoisePercent = S.RealIn("noise_percent", NoisePercent, 0, 100);
  UnstableNoisePercent = S.RealIn("unstable_noise_percent", UnstableNoisePercent, 0, 100);
  DriftPercentPerMinute = S.RealIn("drift_percent_per_minute", DriftPercentPerMinute, -100, 100);
  NewLampIntensity1 = static_cast<std::int32_t>(
      S.IntIn("new_intensity_1", NewLampIntensity1, 0, std::numeric_limits<std::int32_t>::max()));
  NewLampIntensity2 = static_cast<std::int32_t>(
      S.IntIn("new_intensity_2", NewLampIntensity2, 0, std::numeric_limits<std::int32_t>::max()));
  if (!S.Has("state")) {
    return;
  }
  const std::string State = S.Text("state", "stable");
  const TClockMs Now = FEnv.Now();
  Switched = State != "off";
  if (State == "warming") {
    SwitchedOnAt = Now;
  } else if (State == "on") {
    SwitchedOnAt = Now - WarmUpMs;
  } else if (State == "stable") {
    SwitchedOnAt = Now - WarmUpMs - StableAfterMs;
  } else if (State != "off") {
    throw EScenarioError(S.FieldPath("state") + ": unknown lamp state \"" + State +
                         "\" (known: off, warming, on, stable)");
  }
}

void TSimOptics::LoadReferenceChannel(const TScenarioSection& S) {
  S.OnlyKeys({"dark", "dark_noise", "transmission"});
  DarkCounts = S.RealIn("dark", DarkCounts, 0, RefChannelMax);
  DarkNoise = S.RealIn("dark_noise", DarkNoise, 0, 10000);
  const auto Values =
      S.Ints("transmission", {Transmission.begin(), Transmission.end()}, TSimDetection::Positions);
  for (std::size_t I = 0; I < Transmission.size(); ++I) {
    if (Values[I] < 0 || Values[I] > 1000) {
      throw EScenarioError(S.FieldPath("transmission") +
                           ": a transmission runs from 0 to 1000 per mille");
    }
    Transmission[I] = Values[I];
  }
}

void TSimOptics::LoadWheels(const TScenarioSection& S) {
  S.OnlyKeys({"ex_ms_per_position", "em_ms_per_position", "ex_stuck", "em_stuck"});
  FDetection.ExMsPerPosition = S.RealIn("ex_ms_per_position", FDetection.ExMsPerPosition, 1, 60000);
  FDetection.EmMsPerPosition = S.RealIn("em_ms_per_position", FDetection.EmMsPerPosition, 1, 60000);
  FDetection.ExStuck = S.Bool("ex_stuck", FDetection.ExStuck);
  FDetection.EmStuck = S.Bool("em_stuck", FDetection.EmStuck);
}

void TSimOptics::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  RegisterLamp(Add);
  RegisterDetector(Add);
  RegisterWheels(Add);
}

void TSimOptics::RegisterLamp(const std::function<void(const std::string&, TSimHandler)>& Add) {
  // SwitchOn answers once the lamp is on; its asynchronous form completes then as well.
  auto SwitchOnHandler = [this](const TLinkArgs&) {
    SwitchOn();
    return TSimAnswer{{}, TimeUntilOn() + SwitchMs};
  };
  Add("TModuleLamp.SwitchOn", SwitchOnHandler);
  Add("TModuleLamp.SwitchOnAsync", SwitchOnHandler);
  Add("TModuleLamp.SwitchOff", [this](const TLinkArgs&) {
    SwitchOff();
    return TSimAnswer{{}, SwitchMs};
  });
  Add("TCtrlDetectionControl.SetLamp", [this](const TLinkArgs& Args) {
    IntArg(Args, 0, "SetLamp");
    if (BoolArg(Args, 1, "SetLamp")) {
      SwitchOn();
    } else {
      SwitchOff();
    }
    return TSimAnswer{{}, SwitchMs};
  });
  Add("TCtrlDetectionControl.GetLampStatus", [this](const TLinkArgs&) {
    return TSimAnswer{ToLinkReply(TLampStatusReply{ReportedStatus.value_or(LampStatusBits())}),
                      QueryMs};
  });
  Add("TModuleResourceServer.GetCounters", [this](const TLinkArgs&) {
    const TCounters& C = FAccess.Counters;
    return TSimAnswer{
        ToLinkReply(TCountersReply{C.LampOperatingTime, C.LampIntensity1, C.LampIntensity2}),
        QueryMs};
  });
  // A new lamp: the operating time starts again, the intensities are the new lamp's.
  Add("TModuleResourceServer.LampExchange", [this](const TLinkArgs&) {
    FAccess.Counters.LampOperatingTime = 0;
    FAccess.Counters.LampIntensity1 = NewLampIntensity1;
    FAccess.Counters.LampIntensity2 = NewLampIntensity2;
    return TSimAnswer{{}, ExchangeMs};
  });
}

void TSimOptics::RegisterDetector(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TCtrlDetectionControl.SetIntTime", [this](const TLinkArgs& Args) {
    const std::int64_t Time = IntArg(Args, 0, "SetIntTime");
    if (Time < 1 || Time > MaxIntTime) {
      return RefusedOpticsQuery(ErrorIntTimeOutOfRange, "integration time out of range");
    }
    IntTime = Time;
    return TSimAnswer{{}, QueryMs};
  });
  // A reading integrates for the integration time (in 10 ms).
  Add("TCtrlDetectionControl.GetRefChannelValue", [this](const TLinkArgs&) {
    const auto Value = static_cast<std::int32_t>(ReferenceReading());
    return TSimAnswer{ToLinkReply(TRefChannelReply{Value}),
                      static_cast<TClockMs>(IntTime) * 10 + QueryMs};
  });
  Add("TCtrlDetectionControl.GetLampIntFilter", [this](const TLinkArgs&) {
    const TFilterPositionReply R{static_cast<std::int32_t>(FDetection.LampIntFilterPosition), 0};
    return TSimAnswer{ToLinkReply(R), QueryMs};
  });
  Add("TCtrlDetectionControl.GetMarkerDetectionFilter", [this](const TLinkArgs&) {
    const TFilterPositionReply R{static_cast<std::int32_t>(FDetection.CoverMarkerExPosition),
                                 static_cast<std::int32_t>(FDetection.CoverMarkerEmPosition)};
    return TSimAnswer{ToLinkReply(R), QueryMs};
  });
}

void TSimOptics::RegisterWheels(const std::function<void(const std::string&, TSimHandler)>& Add) {
  // Service mode: a reference run of both wheels, which then stand at 0 and take
  // single-wheel moves.
  Add("TCtrlDetectionControl.InitFilterService",
      [this](const TLinkArgs&) { return FDetection.ReferenceRun(true); });
  auto ServiceMove = [this](bool Ex, const TLinkArgs& Args, const char* Command) {
    const auto Position = static_cast<int>(IntArg(Args, 0, Command));
    if (!FDetection.ServiceMode) {
      return RefusedOpticsQuery(ErrorNotInServiceMode, "filter wheels are not in service mode");
    }
    return Ex ? FDetection.Move(Position, FDetection.EmPosition)
              : FDetection.Move(FDetection.ExPosition, Position);
  };
  Add("TCtrlDetectionControl.MoveEXService",
      [ServiceMove](const TLinkArgs& Args) { return ServiceMove(true, Args, "MoveEXService"); });
  Add("TCtrlDetectionControl.MoveEMService",
      [ServiceMove](const TLinkArgs& Args) { return ServiceMove(false, Args, "MoveEMService"); });
}

}  // namespace solvane
