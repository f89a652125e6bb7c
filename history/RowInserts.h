#pragma once

// How a visit's checks and figures are inserted, many rows to a statement: the
// store keeps a visit so, and the bulk writer of a made-up fleet writes its
// visits so. Each head is followed by its rows' values.

#include <cstddef>
#include <string_view>

namespace solvane::history {

inline constexpr std::string_view InsertChecks =
    "INSERT INTO checks (visit, n, class_name, number, title, outcome, by_engineer, exit_status, "
    "reason, judged_by) VALUES ";
inline constexpr std::size_t CheckColumns = 10;
inline constexpr std::string_view InsertFigures =
    "INSERT INTO figures (visit, check_n, i, name, shown, value, unit, low, high, failed, series, "
    "started, low_inclusive, high_inclusive, decimals) VALUES ";
inline constexpr std::size_t FigureColumns = 15;

}  // namespace solvane::history
