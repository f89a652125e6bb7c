#include "report/TextTable.h"

#include <algorithm>
#include <sstream>

namespace solvane::report {

std::size_t DisplayColumns(const std::string& Text) {
  return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

std::string AlignedRows(const std::vector<TTextRow>& Rows) {
  std::vector<std::size_t> Widths;
  for (const auto& Row : Rows) {
    Widths.resize(std::max(Widths.size(), Row.size()));
    for (std::size_t I = 0; I < Row.size(); ++I) {
      Widths[I] = std::max(Widths[I], DisplayColumns(Row[I]));
    }
  }
  std::ostringstream Out;
  for (const auto& Row : Rows) {
    std::string Line;
    for (std::size_t I = 0; I < Row.size(); ++I) {
      Line += Row[I];
      if (I + 1 < Row.size()) {
        Line += std::string(Widths[I] - DisplayColumns(Row[I]) + 2, ' ');
      }
    }
    Out << Line.substr(0, Line.find_last_not_of(' ') + 1) << "\n";
  }
  return Out.str();
}

}  // namespace solvane::report
