#pragma once

// The microwell-plate drawer: an X axis (the drawer, in and out) and a Z axis
// (the press) that move at a speed between positions, a light barrier on each
// axis that switches at a position and can be shifted with its adjustment
// screw, the locking magnet, the plate with its barcode and the plate
// detection, the load button, the door switch and the two front LEDs.
//
// Geometry in motor increments, in the drawer's mechanical frame: X counts
// outward from the X light barrier's nominal point, so the loaded drawer stands
// near 0 and the opened one at UnloadX; the X barrier reads on while X is at or
// inside its switching point. Z counts upward from the plate holder toward the
// bumper; the Z barrier reads on below its switching point and off at or above
// it. The released press stands at the Z switching point.
//
// Each axis has end stops; a move past one is refused. The positions an axis
// reports are counted from its last reference run: initialising it at its light
// switch makes the switching point read the nominal point, at its bumper makes
// the bumper read BumperX or BumperZ. A barrier shifted with its screw thus
// shifts the whole axis as read after the next light-switch initialisation.
// The bumper lies far enough above the plate that a rough search of 52000
// increments down from it stops short of the plate.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimInstrument.h"

namespace solvane {

class TSimSystem;

class TSimDrawer final : public TSimModel {
 public:
  static constexpr std::int64_t NominalLBX = 0;    // X switching point, the loaded position
  static constexpr std::int64_t UnloadX = 42000;   // opened drawer
  static constexpr std::int64_t BarcodeX = 21000;  // the plate's barcode faces the scanner
  static constexpr std::int64_t MinX = -5000;      // X end stops
  static constexpr std::int64_t BumperX = 45000;
  static constexpr std::int64_t NominalLBZ = 30000;     // Z switch-off point of the Z barrier
  static constexpr std::int64_t PressZ = 12000;         // the press holds the plate
  static constexpr std::int64_t PlateContactZ = 13000;  // the press touches the plate
  static constexpr std::int64_t MinZ = 10000;           // Z end stops
  static constexpr std::int64_t BumperZ = 66000;
  // How far an adjustment screw can shift its barrier from the nominal point: X
  // within a few millimetres, Z from below its lower end stop to beyond its bumper.
  static constexpr std::int64_t XScrewRange = 3000;
  static constexpr std::int64_t ZScrewRange = 40000;
  // A light-switch initialisation searches this far past the nominal point.
  static constexpr std::int64_t LightSwitchSearch = 2000;
  static constexpr double SpeedX = 20.0;  // increments per ms
  static constexpr double SpeedZ = 20.0;
  static constexpr TClockMs CommandMs = 20;            // every answer takes at least this
  static constexpr int DevelopmentFlagDetection = 12;  // plate-detection supervision

  TSimDrawer(TSimEnvironment& Env, TSimSystem& System);

  std::vector<std::string> ScenarioKeys() const override { return {"drawer"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // Current positions as the axes report them (counted from their last reference run).
  std::int32_t XPosition() const;
  std::int32_t ZPosition() const;
  // The press holds the plate position down (mechanical frame, whatever the reference).
  bool PressDown() const { return FZ.At(FEnv.Now()) <= static_cast<double>(PlateContactZ); }
  // When the drawer's latest X move began (clock ms); a new value means the drawer moved.
  TClockMs XMoveStart() const { return FX.Start; }
  // The barriers as the light-barrier port reads them now (true: switched on).
  bool XBarrierOn() const;
  bool ZBarrierOn() const;
  // Switching points of the barriers in the mechanical frame (their adjustment included).
  std::int64_t XSwitchingPoint() const { return NominalLBX + XBarrierOffset; }
  std::int64_t ZSwitchingPoint() const { return NominalLBZ + ZBarrierOffset + FZJitter; }

  // The engineer's hands.
  void InsertPlate(std::string Barcode);
  void RemovePlate();
  // A screw turns only as far as its thread goes (XScrewRange, ZScrewRange either way).
  void TurnXScrew(std::int64_t Increments);
  void TurnZScrew(std::int64_t Increments);

  // The plate in the drawer and the barcode it carries (empty: none). The test
  // plate with the scanner's test barcode is in by default.
  bool PlatePresent = true;
  std::string PlateBarcode = "$$Z";
  // Where the barriers switch relative to their nominal points (the screws turn these).
  std::int64_t XBarrierOffset = 0;
  std::int64_t ZBarrierOffset = 12;
  // A broken barrier never switches on, and initialising its axis at it fails.
  bool XBarrierBroken = false;
  bool ZBarrierBroken = false;
  // Standard deviation of the Z switching point, drawn anew at each bumper run.
  double ZJitter = 2.0;
  static constexpr double MaxZJitter = 200;
  // How far the press pushes the drawer outward when it comes down on a plate.
  std::int64_t XPressShift = 0;
  static constexpr std::int64_t MaxPressShift = 2000;
  std::int64_t LoadButton = 0;  // 1 while pressed; a faulty input may read anything
  // What the plate detection answers, read by read, the last one repeating; empty:
  // the status follows the drawer (armed, plate, drawer out).
  std::vector<std::int64_t> DetectionStatuses;
  std::int64_t DoorSwitch = 1;  // 1 while the door is closed
  int Magnet = 1;               // 1 locked, 0 unlocked
  bool DetectionArmed = false;
  std::array<int, 2> LedColors{5, 5};
  std::array<bool, 2> MotorOn{true, true};

 private:
  // One axis moving at constant speed from From (at Start) to To, in the mechanical
  // frame; Reference is where its count reads 0.
  struct TAxis {
    double From = 0;
    double To = 0;
    TClockMs Start = 0;
    double Speed = 1;
    double Reference = 0;
    std::int64_t Min = 0;
    std::int64_t Max = 0;
    double At(TClockMs Now) const;
    TClockMs Arrival() const;
    std::int32_t Count(double Position) const;
  };
  // Starts a move of Axis to the mechanical position Target no earlier than After;
  // returns its arrival time.
  TClockMs MoveAxis(int Axis, std::int64_t Target, TClockMs After);
  TAxis& AxisOf(int Axis);
  const TAxis& AxisOf(int Axis) const;
  void RegisterAxes(const std::function<void(const std::string&, TSimHandler)>& Add);
  void RegisterSensors(const std::function<void(const std::string&, TSimHandler)>& Add);
  void RegisterLoading(const std::function<void(const std::string&, TSimHandler)>& Add);
  TSimAnswer InitLightswitch(int Axis);
  // Where an axis rests after a light-switch initialisation: at its switching
  // point, or at the end stop beyond which that lies.
  double Parked(int Axis) const;
  std::int64_t DetectionStatus();
  TSimAnswer MoveTo(int Axis, std::int64_t Count, const char* Name);
  // An answer that comes when the drawer arrives at Arrival.
  TSimAnswer Until(TClockMs Arrival) const;
  // The loading state the drawer shows, taken once its moves have arrived.
  void SettleLoadingState();
  void UpdateLoadingState();

  TSimEnvironment& FEnv;
  TSimSystem& FSystem;
  TAxis FX;
  TAxis FZ;
  std::int64_t FZJitter = 0;
  std::size_t FDetectionReads = 0;
  TClockMs FMovesArrive = 0;
  bool FMovesPending = false;
};

}  // namespace solvane
