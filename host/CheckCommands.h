#pragma once

// What the checks send to an instrument, learnt from a dry run: every check of
// the plan that runs them all (visits/all-checks.json in the data folder), on
// the simulated instrument in this process and in virtual time, through a link
// that notes each command as it passes. The conformance run of a driver sends
// nothing else, and with the checks' own arguments.

#include <filesystem>

#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "link/Conformance.h"

namespace solvane::host {

// The plan the dry run follows, in the data folder.
inline constexpr const char* AllChecksPlan = "visits/all-checks.json";

// Throws EHostError (or EPlanError) when the plan cannot be read or names a
// check the module does not have.
conformance::TChecksSend DryRunChecks(const engine::TLoadedModule& Module,
                                      const engine::TCatalogue& Catalogue,
                                      const std::filesystem::path& Data);

}  // namespace solvane::host
