#pragma once

// The microwell-plate drawer: an X axis (the drawer, in and out) and a Z axis
// (the press) that move at a speed between positions, a light barrier on each
// axis that switches at a position and can be shifted with its adjustment
// screw, the locking magnet, the plate with its barcode and the plate
// detection, the load button, the door switch and the two front LEDs.
//
// Geometry in motor increments: X counts outward from the X light barrier, so
// the loaded drawer stands near 0 and the opened one at UnloadX; the X barrier
// reads on while X is at or inside its switching point. Z counts upward from
// the plate toward the bumper; the Z barrier reads on below its switching point
// and off at or above it. The released press stands at the Z switching point.

#include <array>
#include <cstdint>
#include <string>

#include "platform/sim/SimInstrument.h"

namespace solvane {

class TSimSystem;

class TSimDrawer final : public TSimModel {
 public:
  static constexpr std::int64_t NominalLBX = 0;    // X switching point, the loaded position
  static constexpr std::int64_t UnloadX = 42000;   // opened drawer
  static constexpr std::int64_t BarcodeX = 21000;  // the plate's barcode faces the scanner
  static constexpr std::int64_t MinX = -1000;      // X travel limits
  static constexpr std::int64_t BumperX = 45000;
  static constexpr std::int64_t NominalLBZ = 30000;  // Z switch-off point of the Z barrier
  static constexpr std::int64_t PressZ = 12000;      // the press holds the plate
  static constexpr std::int64_t MinZ = 0;            // Z travel limits
  static constexpr std::int64_t BumperZ = 52000;
  static constexpr double SpeedX = 20.0;  // increments per ms
  static constexpr double SpeedZ = 20.0;
  static constexpr TClockMs CommandMs = 20;            // every answer takes at least this
  static constexpr int DevelopmentFlagDetection = 12;  // plate-detection supervision

  TSimDrawer(TSimEnvironment& Env, TSimSystem& System);

  std::vector<std::string> ScenarioKeys() const override { return {"drawer"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // Current positions in motor increments, computed from the clock.
  std::int64_t XPosition() const;
  std::int64_t ZPosition() const;
  // When the drawer's latest X move began (clock ms); a new value means the drawer moved.
  TClockMs XMoveStart() const { return FX.Start; }
  // The barriers as the light-barrier port reads them now (true: switched on).
  bool XBarrierOn() const;
  bool ZBarrierOn() const;
  // Switching points of the barriers (their adjustment included).
  std::int64_t XSwitchingPoint() const { return NominalLBX + XBarrierOffset; }
  std::int64_t ZSwitchingPoint() const { return NominalLBZ + ZBarrierOffset + FZJitter; }

  // The engineer's hands.
  void InsertPlate(std::string Barcode);
  void RemovePlate();
  void TurnXScrew(std::int64_t Increments) { XBarrierOffset += Increments; }
  void TurnZScrew(std::int64_t Increments) { ZBarrierOffset += Increments; }

  // The plate in the drawer and the barcode it carries (empty: none). The test
  // plate with the scanner's test barcode is in by default.
  bool PlatePresent = true;
  std::string PlateBarcode = "$$Z";
  // Where the barriers switch relative to their nominal points (the screws turn these).
  std::int64_t XBarrierOffset = 0;
  std::int64_t ZBarrierOffset = 12;
  // Standard deviation of the Z switching point, drawn anew at each bumper run.
  double ZJitter = 2.0;
  // How far the press pushes the drawer outward when it comes down on a plate.
  std::int64_t XPressShift = 0;
  std::int64_t LoadButton = 0;  // 1 while pressed
  std::int64_t DoorSwitch = 1;  // 1 while the door is closed
  int Magnet = 1;               // 1 locked, 0 unlocked
  bool DetectionArmed = false;
  std::array<int, 2> LedColors{5, 5};
  std::array<bool, 2> MotorOn{true, true};

 private:
  // One axis moving at constant speed from From (at Start) to To.
  struct TAxis {
    double From = 0;
    double To = 0;
    TClockMs Start = 0;
    double Speed = 1;
    double At(TClockMs Now) const;
    TClockMs Arrival() const;
  };
  // Starts a move of Axis to Target no earlier than After; returns its arrival time.
  TClockMs MoveAxis(int Axis, std::int64_t Target, TClockMs After);
  TAxis& AxisOf(int Axis);
  // The loading state the drawer shows once its moves are done.
  void UpdateLoadingState();

  TSimEnvironment& FEnv;
  TSimSystem& FSystem;
  TAxis FX;
  TAxis FZ;
  std::int64_t FZJitter = 0;
};

}  // namespace solvane
