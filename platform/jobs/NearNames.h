#pragma once

// Names close to a mistyped one, for "did you mean" messages.

#include <string>
#include <vector>

namespace solvane {

// Candidates that contain Wanted (ignoring case) or lie a few edits away from it,
// best first, at most Max of them.
std::vector<std::string> NearNames(const std::string& Wanted,
                                   const std::vector<std::string>& Candidates, std::size_t Max = 3);

}  // namespace solvane
