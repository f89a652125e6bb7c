#pragma once

// Finds the check a front end names, by its class or its catalogue number.

#include <optional>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "engine/RunEngine.h"

namespace solvane::engine {

// The check of class ClassName, numbered Number or else as the catalogue says.
// Throws EHostError for a class the module lacks (near names suggested), a
// supporting class, or a check without a number.
TCheckChoice FindCheck(const std::vector<TModuleClass>& Classes, const TCatalogue& Catalogue,
                       const std::string& ClassName, std::optional<int> Number = std::nullopt);

// A warning when the check runs under another number than the catalogue's; empty otherwise.
std::string NumberWarning(const TCheckChoice& Check);

// Whether a name the engineer gave is a catalogue number ("1101").
bool IsCheckNumber(const std::string& Name);

// The check the catalogue lists under Number. Throws EHostError when there is none.
TCheckChoice FindCheck(const std::vector<TModuleClass>& Classes, const TCatalogue& Catalogue,
                       int Number);

}  // namespace solvane::engine
