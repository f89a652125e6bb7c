#pragma once

// Plain-text tables for the terminal: columns aligned on display width.

#include <string>
#include <vector>

namespace solvane::report {

using TTextRow = std::vector<std::string>;

// Display columns of a UTF-8 text: continuation bytes take no room.
std::size_t DisplayColumns(const std::string& Text);

// Each row as a line, its cells padded to their column's widest and two spaces
// apart; trailing spaces dropped.
std::string AlignedRows(const std::vector<TTextRow>& Rows);

}  // namespace solvane::report
