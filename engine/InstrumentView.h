#pragma once

// What the engineer would see on the instrument itself: LED colours, the plate
// magnet, the door, where the drawer and the press stand, the plate, the lamp.
// The host shows the parts a check relies on the engineer's eyes for (the
// catalogue's "instrument" list), read from the simulated instrument.

#include <string>
#include <vector>

#include "sim/SimInstrument.h"

namespace solvane::engine {

// The parts a catalogue entry may name: "leds", "magnet", "door", "drawer",
// "plate", "lamp", "block", "scanner".
bool IsInstrumentPart(const std::string& Part);

// One line describing the parts, in the order given, e.g.
// "LEDs red / red | magnet locked | door closed".
std::string DescribeInstrument(const TSimInstrument& Sim, const std::vector<std::string>& Parts);

}  // namespace solvane::engine
