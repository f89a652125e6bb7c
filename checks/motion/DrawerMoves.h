#pragma once

// The drawer moves the drawer checks share: both axes to their light barriers,
// X to a position, an axis's position, a light barrier's state. Each command goes
// with the caller's response and the default time-out.

#include <cstdint>

#include "platform/instrument/Commands.h"

namespace solvane {

// Z to its light barrier (the press released), then X to its light barrier (the
// drawer in).
void InitDrawerAxes(TCtrlDcMotors& Motors, TResponseObject& R);
// X to a position, e.g. the unload or the barcode position.
void MoveDrawerX(TCtrlDcMotors& Motors, std::int32_t Position, TResponseObject& R);
std::int32_t ReadAxisPosition(TCtrlDcMotors& Motors, TEMotorAxis Axis, TResponseObject& R);
// True while the light barrier of the port bit (LightBarrierBitX or
// LightBarrierBitZ) is switched on.
bool LightBarrierOn(TCtrlDcMotors& Motors, std::int64_t Bit, TResponseObject& R);

}  // namespace solvane
