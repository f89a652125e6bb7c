#pragma once

// A whole object a check hands to the screen, as lines for the engineer: a filter
// set wheel by wheel, one line per position; a response by its fields; anything
// else by its class name.

#include <string>
#include <vector>

#include "platform/jobs/Subject.h"

namespace solvane::engine {

std::vector<std::string> ObjectLines(const TObject& Object);

}  // namespace solvane::engine
