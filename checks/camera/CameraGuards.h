#pragma once

// What the camera checks share: the guard that refuses a loaded plate, and the
// message for an instrument whose software is too old for the cover markers.

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

inline constexpr const char* SoftwareTooOldMessage = "Instr SW1.5 or higher required";

// Loading state other than "Closed": fails the check, traces and asks the engineer
// to remove the plate. True when the check was refused.
bool RefuseLoadedPlate(TOrbCheckBase& Check);

}  // namespace solvane
