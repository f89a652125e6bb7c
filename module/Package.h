#pragma once

// The module's identity and its table of units, each with its initialisation
// counter: the only state the module holds.

#include <string>
#include <vector>

#include "module/ModuleApi.h"

namespace solvane {

const SolvaneModuleIdentity& ModuleIdentity();
const SolvanePackageInfoTable& PackageInfoTable();
// The counter of a unit by name (0 before Initialize, -1 after, 0 again after Finalize).
int UnitInitCounter(const std::string& Unit);
std::vector<std::string> PackageUnits();

}  // namespace solvane
