#pragma once

// The value a check publishes with a name: text, Boolean, integer or floating point.

#include <cstdint>
#include <string>
#include <variant>

namespace solvane {

using TVariant = std::variant<std::string, bool, std::int64_t, double>;

// The value as the engineer's screen shows it.
std::string VariantToText(const TVariant& Value);

}  // namespace solvane
