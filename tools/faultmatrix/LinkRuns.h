#pragma once

// The matrix over the instrument link: every check once against an instrument
// served in a process of its own, and the link's own faults (WireFaults.h).

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/faultmatrix/Runs.h"

namespace solvane::faultmatrix {

inline constexpr double DefaultLinkScale = 100;

// Runs each check once over the link at time scale Scale and, with Wire, each of
// its wire faults; prints a table per check. Returns the number of broken rules.
int RunOverLink(const TSetup& Setup, const std::map<std::string, TCheckScript>& Scripts,
                const std::vector<std::string>& Checks, double Scale, bool Wire, std::ostream& Out);

}  // namespace solvane::faultmatrix
