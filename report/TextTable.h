#pragma once

// Plain-text tables for the terminal: columns aligned on display width, and
// texts wrapped at words to fit a terminal's width.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace solvane::report {

using TTextRow = std::vector<std::string>;

// The width of a terminal the summary is written for.
inline constexpr std::size_t TerminalColumns = 80;

// Display columns of a UTF-8 text: continuation bytes take no room.
std::size_t DisplayColumns(const std::string& Text);
// Each column's widest cell, in columns.
std::vector<std::size_t> ColumnWidths(const std::vector<TTextRow>& Rows);

// Text as lines of at most Width display columns, broken at blanks; a word wider
// than Width is broken where the line is full. Never no line.
std::vector<std::string> WrapWords(const std::string& Text, std::size_t Width);

// Text wrapped to Width, each line indented by Indent blanks and ended by a
// newline.
std::string WrappedLines(const std::string& Text, std::size_t Width, std::size_t Indent = 0);

// Each row as a line, its cells padded to their column's widest and two spaces
// apart; trailing spaces dropped.
std::string AlignedRows(const std::vector<TTextRow>& Rows);

// As AlignedRows, fitted into Width display columns, each row's lines apart:
// the wrapping columns (Wraps) give up room, the widest first, until a row fits,
// and their cells are wrapped at words, further lines below the row. The other
// columns keep each cell whole on one line. A wrapping column keeps at least 12
// columns, so rows whose other cells are wider than Width leave it.
std::vector<std::string> FittedRows(const std::vector<TTextRow>& Rows, std::size_t Width,
                                    const std::set<std::size_t>& Wraps);

}  // namespace solvane::report
