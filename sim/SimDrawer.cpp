#include "sim/SimDrawer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/instrument/Vocabulary.h"
#include "sim/SimSystem.h"

namespace solvane {

namespace {
constexpr std::int64_t OpenBeyondX = 1000;  // the drawer counts as open this far out
constexpr int EndStopError = 7;
constexpr int LightSwitchError = 8;

int AxisArg(const TLinkArgs& Args, const char* Command) {
  const auto Axis = IntArg(Args, 0, Command);
  if (Axis != 0 && Axis != 1) {
    throw ECommandError(std::string("\"") + Command + "\": no motor axis " + std::to_string(Axis));
  }
  return static_cast<int>(Axis);
}

// Positions and distances travel as 32-bit motor increments.
std::int64_t IncrementsArg(const TLinkArgs& Args, std::size_t Index, const char* Command) {
  const auto V = IntArg(Args, Index, Command);
  if (!std::in_range<std::int32_t>(V)) {
    throw ECommandError(std::string("\"") + Command + "\": argument " + std::to_string(Index + 1) +
                        " is not a 32-bit number of increments");
  }
  return V;
}

const char* AxisName(int Axis) {
  return Axis == 0 ? "X" : "Z";
}

TSimAnswer RefusedDrawerCommand(int Code, const std::string& Text) {
  TSimAnswer A;
  A.Reply.Common = {true, Code, Text};
  A.Duration = TSimDrawer::CommandMs;
  return A;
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

std::int32_t TSimDrawer::TAxis::Count(double Position) const {
  // Both lie within the end stops, so the difference is a small number.
  return static_cast<std::int32_t>(std::lround(Position - Reference));
}

TSimDrawer::TSimDrawer(TSimEnvironment& Env, TSimSystem& System) : FEnv(Env), FSystem(System) {
  FX.Speed = SpeedX;
  FZ.Speed = SpeedZ;
  FX.Min = MinX;
  FX.Max = BumperX;
  FZ.Min = MinZ;
  FZ.Max = BumperZ;
  // Both axes start referenced at their light switches, where an init leaves them.
  FX.Reference = static_cast<double>(XSwitchingPoint() - NominalLBX);
  FZ.Reference = static_cast<double>(ZSwitchingPoint() - NominalLBZ);
  FX.From = FX.To = Parked(0);
  FZ.From = FZ.To = Parked(1);
  // The plate detection is supervised unless a scenario switches it off.
  FSystem.DevelopmentFlags[DevelopmentFlagDetection] = 1;
  FSystem.BeforeStatesRead = [this] { SettleLoadingState(); };
  UpdateLoadingState();
}

void TSimDrawer::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"plate", "plate_barcode", "x_barrier_offset", "z_barrier_offset", "z_jitter",
              "x_press_shift", "load_button", "door_open", "magnet_locked", "plate_detection",
              "x_position", "z_position", "x_barrier_broken", "z_barrier_broken",
              "detection_statuses"});
  PlatePresent = S.Bool("plate", PlatePresent);
  PlateBarcode = S.Text("plate_barcode", PlateBarcode);
  if (S.Has("plate_barcode") && !S.Has("plate")) {
    PlatePresent = true;
  }
  XBarrierOffset = S.IntIn("x_barrier_offset", XBarrierOffset, -XScrewRange, XScrewRange);
  ZBarrierOffset = S.IntIn("z_barrier_offset", ZBarrierOffset, -ZScrewRange, ZScrewRange);
  XBarrierBroken = S.Bool("x_barrier_broken", XBarrierBroken);
  ZBarrierBroken = S.Bool("z_barrier_broken", ZBarrierBroken);
  ZJitter = S.RealIn("z_jitter", ZJitter, 0, MaxZJitter);
  XPressShift = S.IntIn("x_press_shift", XPressShift, -MaxPressShift, MaxPressShift);
  // The switch state is a 64-bit reading: a faulty input may read any value.
  LoadButton = S.Int("load_button", LoadButton);
  if (S.Has("detection_statuses")) {
    DetectionStatuses = S.Ints("detection_statuses", {});
    FDetectionReads = 0;
  }
  DoorSwitch = S.Bool("door_open", DoorSwitch == 0) ? 0 : 1;
  Magnet = S.Bool("magnet_locked", Magnet == 1) ? 1 : 0;
  FSystem.DevelopmentFlags[DevelopmentFlagDetection] =
      S.Bool("plate_detection", FSystem.DevelopmentFlags[DevelopmentFlagDetection] != 0) ? 1 : 0;
  // Each axis is referenced at its (possibly shifted) light switch and, without a
  // position of its own, starts there as it does after an init.
  FX.Reference = static_cast<double>(XSwitchingPoint() - NominalLBX);
  FZ.Reference = static_cast<double>(ZSwitchingPoint() - NominalLBZ);
  FX.From = FX.To = Parked(0);
  FZ.From = FZ.To = Parked(1);
  auto Position = [&](const char* Key, TAxis& Axis) {
    if (S.Has(Key)) {
      const auto Lowest = Axis.Min - static_cast<std::int64_t>(Axis.Reference);
      const auto Highest = Axis.Max - static_cast<std::int64_t>(Axis.Reference);
      Axis.From = Axis.To = static_cast<double>(S.IntIn(Key, 0, Lowest, Highest)) + Axis.Reference;
    }
  };
  Position("x_position", FX);
  Position("z_position", FZ);
  FMovesPending = false;
  UpdateLoadingState();
}

namespace {
// A screw turned by Increments from Offset, as far as its thread goes (Range either way).
std::int64_t Turned(std::int64_t Offset, std::int64_t Increments, std::int64_t Range) {
  return std::clamp(Offset + std::clamp(Increments, -2 * Range, 2 * Range), -Range, Range);
}
}  // namespace

void TSimDrawer::TurnXScrew(std::int64_t Increments) {
  XBarrierOffset = Turned(XBarrierOffset, Increments, XScrewRange);
}

void TSimDrawer::TurnZScrew(std::int64_t Increments) {
  ZBarrierOffset = Turned(ZBarrierOffset, Increments, ZScrewRange);
}

double TSimDrawer::Parked(int Axis) const {
  const TAxis& A = AxisOf(Axis);
  const std::int64_t Switching = Axis == 0 ? XSwitchingPoint() : ZSwitchingPoint();
  return static_cast<double>(std::clamp(Switching, A.Min, A.Max));
}

TSimDrawer::TAxis& TSimDrawer::AxisOf(int Axis) {
  return Axis == 0 ? FX : FZ;
}

const TSimDrawer::TAxis& TSimDrawer::AxisOf(int Axis) const {
  return Axis == 0 ? FX : FZ;
}

std::int32_t TSimDrawer::XPosition() const {
  const double Z = FZ.At(FEnv.Now());
  double X = FX.At(FEnv.Now());
  if (PlatePresent && Z <= static_cast<double>(PlateContactZ)) {
    X += static_cast<double>(XPressShift);
  }
  return FX.Count(X);
}

std::int32_t TSimDrawer::ZPosition() const {
  return FZ.Count(FZ.At(FEnv.Now()));
}

bool TSimDrawer::XBarrierOn() const {
  return !XBarrierBroken && FX.At(FEnv.Now()) <= static_cast<double>(XSwitchingPoint());
}

bool TSimDrawer::ZBarrierOn() const {
  return !ZBarrierBroken && FZ.At(FEnv.Now()) < static_cast<double>(ZSwitchingPoint());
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
  const TClockMs Start = std::max(FEnv.Now(), After);
  A.From = A.At(Start);
  A.To = static_cast<double>(std::clamp(Target, A.Min, A.Max));
  A.Start = Start;
  const TClockMs Arrival = A.Arrival();
  FMovesArrive = FMovesPending ? std::max(FMovesArrive, Arrival) : Arrival;
  FMovesPending = true;
  return Arrival;
}

void TSimDrawer::SettleLoadingState() {
  if (FMovesPending && FEnv.Now() >= FMovesArrive) {
    FMovesPending = false;
    UpdateLoadingState();
  }
}

void TSimDrawer::UpdateLoadingState() {
  if (FZ.At(FEnv.Now()) <= static_cast<double>(PlateContactZ)) {
    FSystem.LoadingState = LoadingCode::Pressed;
  } else if (FX.At(FEnv.Now()) > static_cast<double>(XSwitchingPoint() + OpenBeyondX)) {
    FSystem.LoadingState = LoadingCode::Open;
  } else {
    FSystem.LoadingState = PlatePresent ? LoadingCode::Loaded : LoadingCode::Closed;
  }
}

TSimAnswer TSimDrawer::Until(TClockMs Arrival) const {
  return TSimAnswer{{}, std::max(Arrival - FEnv.Now(), 0.0) + CommandMs};
}

TSimAnswer TSimDrawer::InitLightswitch(int Axis) {
  MotorOn[static_cast<std::size_t>(Axis)] = true;
  TAxis& A = AxisOf(Axis);
  const bool Broken = Axis == 0 ? XBarrierBroken : ZBarrierBroken;
  const std::int64_t Nominal = Axis == 0 ? NominalLBX : NominalLBZ;
  const std::int64_t Switching = Axis == 0 ? XSwitchingPoint() : ZSwitchingPoint();
  const bool OutOfTravel = Switching < A.Min || Switching > A.Max;
  if (Broken || OutOfTravel) {
    // The search runs past where the barrier should switch (or up to the end stop
    // beyond which it switches), finds nothing and stops; the axis keeps its old
    // reference.
    const std::int64_t Stop = Broken ? Nominal - LightSwitchSearch : Switching;
    const TClockMs Arrival = MoveAxis(Axis, Stop, 0);
    TSimAnswer Answer = Until(Arrival);
    Answer.Reply.Common = {
        true, LightSwitchError,
        std::string("the light switch of axis ") + AxisName(Axis) + " did not switch"};
    return Answer;
  }
  const TClockMs Arrival = MoveAxis(Axis, Switching, 0);
  // From here on the switching point reads the nominal point.
  A.Reference = static_cast<double>(Switching - Nominal);
  return Until(Arrival);
}

TSimAnswer TSimDrawer::MoveTo(int Axis, std::int64_t Count, const char* Name) {
  TAxis& A = AxisOf(Axis);
  if (!MotorOn[static_cast<std::size_t>(Axis)]) {
    return RefusedDrawerCommand(4, "the motor of axis " + std::to_string(Axis) + " is off");
  }
  const double Target = static_cast<double>(Count) + A.Reference;
  if (Target < static_cast<double>(A.Min) || Target > static_cast<double>(A.Max)) {
    const auto Lowest = A.Count(static_cast<double>(A.Min));
    const auto Highest = A.Count(static_cast<double>(A.Max));
    return RefusedDrawerCommand(
        EndStopError, std::string("\"") + Name + "\": position " + std::to_string(Count) +
                          " of axis " + AxisName(Axis) + " lies beyond its end stops (" +
                          std::to_string(Lowest) + " to " + std::to_string(Highest) + ")");
  }
  return Until(MoveAxis(Axis, static_cast<std::int64_t>(std::lround(Target)), 0));
}

void TSimDrawer::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  RegisterAxes(Add);
  RegisterSensors(Add);
  RegisterLoading(Add);
}

void TSimDrawer::RegisterAxes(const std::function<void(const std::string&, TSimHandler)>& Add) {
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
    FMovesArrive = FEnv.Now();
    FMovesPending = true;
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.InitMotorLightswitch", [this](const TLinkArgs& Args) {
    return InitLightswitch(AxisArg(Args, "InitMotorLightswitch"));
  });
  Add("TCtrlDcMotors.InitMotorBumper", [this](const TLinkArgs& Args) {
    const int Axis = AxisArg(Args, "InitMotorBumper");
    MotorOn[static_cast<std::size_t>(Axis)] = true;
    if (Axis == 1) {
      // Each run to the bumper re-seats the press: its barrier switches a little differently.
      FZJitter = static_cast<std::int64_t>(std::lround(FEnv.Noise(ZJitter)));
    }
    // At the bumper the axis reads its bumper position.
    AxisOf(Axis).Reference = 0;
    return Until(MoveAxis(Axis, Axis == 0 ? BumperX : BumperZ, 0));
  });
  Add("TCtrlDcMotors.GetPosition", [this](const TLinkArgs& Args) {
    const int Axis = AxisArg(Args, "GetPosition");
    TSimAnswer A;
    A.Reply = ToLinkReply(TAxisPositionReply{Axis == 0 ? XPosition() : ZPosition()});
    A.Duration = CommandMs;
    return A;
  });
  auto Move = [this](const char* Name, bool Relative) {
    return [this, Name, Relative](const TLinkArgs& Args) {
      const int Axis = AxisArg(Args, Name);
      const auto Value = IncrementsArg(Args, 1, Name);
      IntArg(Args, 2, Name);
      const std::int64_t From = Axis == 0 ? FX.Count(FX.At(FEnv.Now())) : ZPosition();
      return MoveTo(Axis, Relative ? From + Value : Value, Name);
    };
  };
  Add("TCtrlDcMotors.MovePosAbsNoVA", Move("MovePosAbsNoVA", false));
  Add("TCtrlDcMotors.MovePosRelNoVA", Move("MovePosRelNoVA", true));
  Add("TCtrlDcMotors.MovePosAbsNoVAAsync", Move("MovePosAbsNoVAAsync", false));
}

void TSimDrawer::RegisterSensors(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TCtrlDcMotors.GetSwitchState", [this](const TLinkArgs& Args) {
    const auto Sensor = IntArg(Args, 0, "GetSwitchState");
    if (Sensor != 0 && Sensor != 1) {
      throw ECommandError("\"GetSwitchState\": no switch sensor " + std::to_string(Sensor));
    }
    TSimAnswer A;
    A.Reply = ToLinkReply(TSwitchStateReply{Sensor == 0 ? DoorSwitch : LoadButton});
    A.Duration = CommandMs;
    return A;
  });
  Add("TCtrlDcMotors.GetLBPort", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply = ToLinkReply(TLBPortReply{(XBarrierOn() ? LightBarrierBitX : 0) |
                                       (ZBarrierOn() ? LightBarrierBitZ : 0)});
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
    if (!std::in_range<int>(Color)) {
      throw ECommandError("\"SetLED\": no colour " + std::to_string(Color));
    }
    LedColors[static_cast<std::size_t>(Position)] = static_cast<int>(Color);
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.ActivateDetectionMWP", [this](const TLinkArgs&) {
    DetectionArmed = true;
    return TSimAnswer{{}, CommandMs};
  });
  Add("TCtrlDcMotors.StatusDetectionMWP", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply = ToLinkReply(TDetectionStatusReply{DetectionStatus()});
    A.Duration = CommandMs;
    return A;
  });
}

std::int64_t TSimDrawer::DetectionStatus() {
  // A read consumes the detection; it has to be armed again.
  const bool Armed = std::exchange(DetectionArmed, false);
  if (!DetectionStatuses.empty()) {
    const std::size_t Read = std::min(FDetectionReads++, DetectionStatuses.size() - 1);
    return DetectionStatuses[Read];
  }
  // Bit 1: the detection is armed; bit 0: it sees a plate; bits 2 and 3: the drawer is out.
  std::int64_t Status = 0;
  if (Armed) {
    Status |= 2;
    if (PlatePresent) {
      Status |= 1;
    }
    if (FX.At(FEnv.Now()) > static_cast<double>(XSwitchingPoint() + OpenBeyondX)) {
      Status |= 12;
    }
  }
  return Status;
}

void TSimDrawer::RegisterLoading(const std::function<void(const std::string&, TSimHandler)>& Add) {
  // The loading module: whole drawer movements, each axis to its own light switch.
  Add("TModuleLoading.Load", [this](const TLinkArgs&) {
    const TClockMs Released = MoveAxis(1, ZSwitchingPoint(), 0);
    return Until(MoveAxis(0, XSwitchingPoint(), Released));
  });
  Add("TModuleLoading.Unload", [this](const TLinkArgs&) {
    const TClockMs Released = MoveAxis(1, ZSwitchingPoint(), 0);
    return Until(MoveAxis(0, UnloadX + std::llround(FX.Reference), Released));
  });
  Add("TModuleLoading.GetPosition", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply = ToLinkReply(
        TLoadingPositionReply{XPosition() >= UnloadX ? DrawerPositionOpen : DrawerPositionIn});
    A.Duration = CommandMs;
    return A;
  });
  Add("TModuleLoading.PressAsync", [this](const TLinkArgs&) {
    const TClockMs In = MoveAxis(0, XSwitchingPoint(), 0);
    return Until(MoveAxis(1, PressZ, In));
  });
  Add("TModuleLoading.ReleaseAsync",
      [this](const TLinkArgs&) { return Until(MoveAxis(1, ZSwitchingPoint(), 0)); });
}

}  // namespace solvane
