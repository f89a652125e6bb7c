#include "platform/sim/SimDrawer.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/SimSystem.h"

namespace solvane {

namespace {
constexpr std::int64_t PlateContactAboveZ =
    1000;                                   // the press touches the plate this far above PressZ
constexpr std::int64_t OpenBeyondX = 1000;  // the drawer counts as open this far out

int AxisArg(const TLinkArgs& Args, const char* Command) {
  const auto Axis = IntArg(Args, 0, Command);
  if (Axis != 0 && Axis != 1) {
    throw ECommandError(std::string("\"") + Command + "\": no motor axis " + std::to_string(Axis));
  }
  return static_cast<int>(Axis);
}
}  // namespace

double TSimDrawer::TAxis::At(TClockMs Now) const {
  if (Now <= Start) {
    return From;
  }
  const double Travelled = (Now - Start) * Speed;
  const double Distance = std::abs(To - From);
  if (Travelled >= Distance) {
    return To;
  }
  return From + (To > From ? Travelled : -Travelled);
}

TClockMs TSimDrawer::TAxis::Arrival() const {
  return Start + std::abs(To - From) / Speed;
}

TSimDrawer::TSimDrawer(TSimEnvironment& Env, TSimSystem& System) : FEnv(Env), FSystem(System) {
  FX.Speed = SpeedX;
  FZ.Speed = SpeedZ;
  FX.From = FX.To = static_cast<double>(XSwitchingPoint());
  FZ.From = FZ.To = static_cast<double>(ZSwitchingPoint());
  // The plate detection is supervised unless a scenario switches it off.
  FSystem.DevelopmentFlags[DevelopmentFlagDetection] = 1;
  UpdateLoadingState();
}

void TSimDrawer::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"plate", "plate_barcode", "x_barrier_offset", "z_barrier_offset", "z_jitter",
              "x_press_shift", "load_button", "door_open", "magnet_locked", "plate_detection",
              "x_position", "z_position"});
  PlatePresent = S.Bool("plate", PlatePresent);
  PlateBarcode = S.Text("plate_barcode", PlateBarcode);
  if (S.Has("plate_barcode") && !S.Has("plate")) {
    PlatePresent = true;
  }
  XBarrierOffset = S.Int("x_barrier_offset", XBarrierOffset);
  ZBarrierOffset = S.Int("z_barrier_offset", ZBarrierOffset);
  ZJitter = S.Real("z_jitter", ZJitter);
  if (ZJitter < 0) {
    throw EScenarioError(S.FieldPath("z_jitter") + ": expected a standard deviation of 0 or more");
  }
  XPressShift = S.Int("x_press_shift", XPressShift);
  LoadButton = S.Int("load_button", LoadButton);
  DoorSwitch = S.Bool("door_open", DoorSwitch == 0) ? 0 : 1;
  Magnet = S.Bool("magnet_locked", Magnet == 1) ? 1 : 0;
  FSystem.DevelopmentFlags[DevelopmentFlagDetection] =
      S.Bool("plate_detection", FSystem.DevelopmentFlags[DevelopmentFlagDetection] != 0) ? 1 : 0;
  auto Position = [&](const char* Key, TAxis& Axis, std::int64_t Min, std::int64_t Max) {
    if (!S.Has(Key)) {
      return;
    }
    const auto P = S.Int(Key, 0);
    if (P < Min || P > Max) {
      throw EScenarioError(S.FieldPath(Key) + ": the axis travels from " + std::to_string(Min) +
                           " to " + std::to_string(Max));
    }
    Axis.From = Axis.To = static_cast<double>(P);
  };
  // Without a position of its own, each axis starts at its barrier as it does after an init.
  FX.From = FX.To = static_cast<double>(XSwitchingPoint());
  FZ.From = FZ.To = static_cast<double>(ZSwitchingPoint());
  Position("x_position", FX, MinX, BumperX);
  Position("z_position", FZ, MinZ, BumperZ);
  UpdateLoadingState();
}

TSimDrawer::TAxis& TSimDrawer::AxisOf(int Axis) {
  return Axis == 0 ? FX : FZ;
}

std::int64_t TSimDrawer::XPosition() const {
  auto X = static_cast<std::int64_t>(std::lround(FX.At(FEnv.Now())));
  if (PlatePresent && ZPosition() <= PressZ + PlateContactAboveZ) {
    X += XPressShift;
  }
  return X;
}

std::int64_t TSimDrawer::ZPosition() const {
  return static_cast<std::int64_t>(std::lround(FZ.At(FEnv.Now())));
}

bool TSimDrawer::XBarrierOn() const {
  return XPosition() <= XSwitchingPoint();
}

bool TSimDrawer::ZBarrierOn() const {
  return ZPosition() < ZSwitchingPoint();
}

void TSimDrawer::InsertPlate(std::string Barcode) {
  PlatePresent = true;
  PlateBarcode = std::move(Barcode);
  UpdateLoadingState();
}

void TSimDrawer::RemovePlate() {
  PlatePresent = false;
  PlateBarcode.clear();
  UpdateLoadingState();
}

TClockMs TSimDrawer::MoveAxis(int Axis, std::int64_t Target, TClockMs After) {
  TAxis& A = AxisOf(Axis);
  const auto Limited =
      Axis == 0 ? std::clamp(Target, MinX, BumperX) : std::clamp(Target, MinZ, BumperZ);
  const TClockMs Start = std::max(FEnv.Now(), After);
  A.From = A.At(Start);
  A.To = static_cast<double>(Limited);
  A.Start = Start;
  UpdateLoadingState();
  return A.Arrival();
}

void TSimDrawer::UpdateLoadingState() {
  if (FZ.To <= static_cast<double>(PressZ + PlateContactAboveZ)) {
    FSystem.LoadingState = 5;  // "Pressed"
  } else if (FX.To > static_cast<double>(XSwitchingPoint() + OpenBeyondX)) {
    FSystem.LoadingState = 4;  // "Open"
  } else {
    FSystem.LoadingState = PlatePresent ? 3 : 2;  // "Loaded" or "Closed"
  }
}

void TSimDrawer::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  // An answer that comes when the drawer arrives at Arrival.
  auto Until = [this](TClockMs Arrival) {
    return TSimAnswer{{}, std::max(Arrival - FEnv.Now(), 0.0) + CommandMs};
  };
  auto Refused = [](const std::string& Text) {
    TSimAnswer A;
    A.Reply.Common = {true, 4, Text};
    A.Duration = CommandMs;
    return A;
  };

  Add("TCtrlDcMotors.MotorsOn", [this](const TLinkArgs& Args) {
    MotorOn[static_cast<std::size_t>(AxisArg(Args, "MotorsOn"))] = true;
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.StopMotors", [this](const TLinkArgs& Args) {
    const int Axis = AxisArg(Args, "StopMotors");
    TAxis& A = AxisOf(Axis);
    A.From = A.To = A.At(FEnv.Now());
    A.Start = FEnv.Now();
    MotorOn[static_cast<std::size_t>(Axis)] = false;
    UpdateLoadingState();
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.InitMotorLightswitch", [this, Until](const TLinkArgs& Args) {
    const int Axis = AxisArg(Args, "InitMotorLightswitch");
    MotorOn[static_cast<std::size_t>(Axis)] = true;
    return Until(MoveAxis(Axis, Axis == 0 ? XSwitchingPoint() : ZSwitchingPoint(), 0));
  });
  Add("TCtrlDcMotors.InitMotorBumper", [this, Until](const TLinkArgs& Args) {
    const int Axis = AxisArg(Args, "InitMotorBumper");
    MotorOn[static_cast<std::size_t>(Axis)] = true;
    if (Axis == 1) {
      // Each run to the bumper re-seats the press: its barrier switches a little differently.
      FZJitter = static_cast<std::int64_t>(std::lround(FEnv.Noise(ZJitter)));
    }
    return Until(MoveAxis(Axis, Axis == 0 ? BumperX : BumperZ, 0));
  });
  Add("TCtrlDcMotors.GetPosition", [this](const TLinkArgs& Args) {
    const int Axis = AxisArg(Args, "GetPosition");
    TSimAnswer A;
    A.Reply.Set("Position", Axis == 0 ? XPosition() : ZPosition());
    A.Duration = CommandMs;
    return A;
  });
  auto Move = [this, Until, Refused](const char* Name, bool Relative) {
    return [this, Until, Refused, Name, Relative](const TLinkArgs& Args) {
      const int Axis = AxisArg(Args, Name);
      const auto Value = IntArg(Args, 1, Name);
      IntArg(Args, 2, Name);
      if (!MotorOn[static_cast<std::size_t>(Axis)]) {
        return Refused("the motor of axis " + std::to_string(Axis) + " is off");
      }
      const auto From = static_cast<std::int64_t>(std::lround(AxisOf(Axis).At(FEnv.Now())));
      return Until(MoveAxis(Axis, Relative ? From + Value : Value, 0));
    };
  };
  Add("TCtrlDcMotors.MovePosAbsNoVA", Move("MovePosAbsNoVA", false));
  Add("TCtrlDcMotors.MovePosRelNoVA", Move("MovePosRelNoVA", true));
  Add("TCtrlDcMotors.MovePosAbsNoVAAsync", Move("MovePosAbsNoVAAsync", false));
  Add("TCtrlDcMotors.GetSwitchState", [this](const TLinkArgs& Args) {
    const auto Sensor = IntArg(Args, 0, "GetSwitchState");
    if (Sensor != 0 && Sensor != 1) {
      throw ECommandError("\"GetSwitchState\": no switch sensor " + std::to_string(Sensor));
    }
    TSimAnswer A;
    A.Reply.Set("State", Sensor == 0 ? DoorSwitch : LoadButton);
    A.Duration = CommandMs;
    return A;
  });
  Add("TCtrlDcMotors.GetLBPort", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply.Set("Port", std::int64_t{(XBarrierOn() ? 1 : 0) | (ZBarrierOn() ? 2 : 0)});
    A.Duration = CommandMs;
    return A;
  });
  Add("TCtrlDcMotors.SetMagnet", [this](const TLinkArgs& Args) {
    const auto Number = IntArg(Args, 0, "SetMagnet");
    const auto State = IntArg(Args, 1, "SetMagnet");
    if (Number != 0 || (State != 0 && State != 1)) {
      throw ECommandError("\"SetMagnet\": no magnet " + std::to_string(Number) + " or state " +
                          std::to_string(State));
    }
    Magnet = static_cast<int>(State);
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.SetLED", [this](const TLinkArgs& Args) {
    const auto Position = IntArg(Args, 0, "SetLED");
    const auto Color = IntArg(Args, 1, "SetLED");
    if (Position != 0 && Position != 1) {
      throw ECommandError("\"SetLED\": no LED at position " + std::to_string(Position));
    }
    LedColors[static_cast<std::size_t>(Position)] = static_cast<int>(Color);
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.ActivateDetectionMWP", [this](const TLinkArgs&) {
    DetectionArmed = true;
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.StatusDetectionMWP", [this](const TLinkArgs&) {
    // Bit 1: the detection is armed; bit 0: it sees a plate; bits 2 and 3: the drawer is out.
    std::int64_t Status = 0;
    if (DetectionArmed) {
      Status |= 2;
      if (PlatePresent) {
        Status |= 1;
      }
      if (XPosition() > XSwitchingPoint() + OpenBeyondX) {
        Status |= 12;
      }
    }
    // A read consumes the detection; it has to be armed again.
    DetectionArmed = false;
    TSimAnswer A;
    A.Reply.Set("Status", Status);
    A.Duration = CommandMs;
    return A;
  });

  // The loading module: whole drawer movements.
  Add("TModuleLoading.Load", [this, Until](const TLinkArgs&) {
    const TClockMs Released = MoveAxis(1, ZSwitchingPoint(), 0);
    return Until(MoveAxis(0, XSwitchingPoint(), Released));
  });
  Add("TModuleLoading.Unload", [this, Until](const TLinkArgs&) {
    const TClockMs Released = MoveAxis(1, ZSwitchingPoint(), 0);
    return Until(MoveAxis(0, UnloadX, Released));
  });
  Add("TModuleLoading.GetPosition", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply.Set("PositionX", XPosition());
    A.Reply.Set("PositionZ", ZPosition());
    A.Duration = CommandMs;
    return A;
  });
  Add("TModuleLoading.PressAsync", [this, Until](const TLinkArgs&) {
    const TClockMs In = MoveAxis(0, XSwitchingPoint(), 0);
    return Until(MoveAxis(1, PressZ, In));
  });
  Add("TModuleLoading.ReleaseAsync",
      [this, Until](const TLinkArgs&) { return Until(MoveAxis(1, ZSwitchingPoint(), 0)); });
}

}  // namespace solvane
