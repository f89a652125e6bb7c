#pragma once

// A whole object a check hands to the screen, as lines for the engineer: a filter
// set wheel by wheel, one line per position; a response by its fields; anything
// else by its class name.

#include <optional>
#include <string>
#include <vector>

#include "platform/jobs/Filters.h"
#include "platform/jobs/Subject.h"

namespace solvane::engine {

std::vector<std::string> ObjectLines(const TObject& Object);

// The filter set an object is or carries (a response with the set's fields, or
// one that refers to a set); none for anything else.
std::optional<TOrbFilters> CarriedFilterSet(const TObject& Object);

}  // namespace solvane::engine
