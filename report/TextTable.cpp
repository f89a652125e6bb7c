#include "report/TextTable.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace solvane::report {

namespace {

// The narrowest a wrapped column is made, however wide the others are.
constexpr std::size_t MinWrapped = 12;

// The cells padded to their widths, two spaces apart, trailing spaces dropped.
std::string PaddedLine(const TTextRow& Row, const std::vector<std::size_t>& Widths) {
  std::string Line;
  for (std::size_t I = 0; I < Row.size(); ++I) {
    Line += Row[I];
    if (I + 1 < Row.size()) {
      Line += std::string(Widths[I] - std::min(Widths[I], DisplayColumns(Row[I])) + 2, ' ');
    }
  }
  return Line.substr(0, Line.find_last_not_of(' ') + 1) + "\n";
}

// The first bytes of Word that take at most Width display columns, at least one
// character, never a part of one.
std::size_t BytesWithin(const std::string& Word, std::size_t Width) {
  std::size_t Columns = 0;
  for (std::size_t I = 0; I < Word.size(); ++I) {
    const bool Starts = (static_cast<unsigned char>(Word[I]) & 0xC0) != 0x80;
    if (Starts && Columns == std::max<std::size_t>(Width, 1) && I > 0) {
      return I;
    }
    Columns += Starts ? 1 : 0;
  }
  return Word.size();
}

}  // namespace

std::size_t DisplayColumns(const std::string& Text) {
  return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

std::vector<std::string> WrapWords(const std::string& Text, std::size_t Width) {
  std::vector<std::string> Lines(1);
  std::istringstream Words(Text);
  for (std::string Word; Words >> Word;) {
    std::string& Line = Lines.back();
    const std::size_t Room = Line.empty() ? Width : Width - std::min(Width, DisplayColumns(Line));
    if (!Line.empty() && DisplayColumns(Word) + 1 <= Room) {
      Line += " " + Word;
      continue;
    }
    if (!Line.empty()) {
      Lines.emplace_back();
    }
    while (DisplayColumns(Word) > Width) {
      const std::size_t Cut = BytesWithin(Word, Width);
      Lines.back() = Word.substr(0, Cut);
      Lines.emplace_back();
      Word.erase(0, Cut);
    }
    Lines.back() = Word;
  }
  return Lines;
}

std::string WrappedLines(const std::string& Text, std::size_t Width, std::size_t Indent) {
  std::string Out;
  for (const auto& Line : WrapWords(Text, Width - std::min(Width - 1, Indent))) {
    Out += std::string(Indent, ' ') + Line + "\n";
  }
  return Out;
}

std::string AlignedRows(const std::vector<TTextRow>& Rows) {
  const std::vector<std::size_t> Widths = ColumnWidths(Rows);
  std::string Out;
  for (const auto& Row : Rows) {
    Out += PaddedLine(Row, Widths);
  }
  return Out;
}

std::vector<std::string> FittedRows(const std::vector<TTextRow>& Rows, std::size_t Width,
                                    const std::set<std::size_t>& Wraps) {
  std::vector<std::size_t> Widths = ColumnWidths(Rows);
  std::size_t Used = Widths.empty() ? 0 : 2 * (Widths.size() - 1);
  for (const std::size_t W : Widths) {
    Used += W;
  }
  // The widest wrapping column gives up a column until the row fits, or none can.
  while (Used > Width) {
    std::size_t* Widest = nullptr;
    for (const std::size_t Column : Wraps) {
      if (Column < Widths.size() && Widths[Column] > MinWrapped &&
          (Widest == nullptr || Widths[Column] > *Widest)) {
        Widest = &Widths[Column];
      }
    }
    if (Widest == nullptr) {
      break;
    }
    --*Widest;
    --Used;
  }
  std::vector<std::string> Out;
  for (const auto& Row : Rows) {
    std::map<std::size_t, std::vector<std::string>> Parts;
    std::size_t Count = 1;
    for (const std::size_t Column : Wraps) {
      if (Column < Row.size()) {
        Parts[Column] = WrapWords(Row[Column], Widths[Column]);
        Count = std::max(Count, Parts[Column].size());
      }
    }
    std::string Lines;
    for (std::size_t I = 0; I < Count; ++I) {
      TTextRow Line(Row.size());  // further lines carry the wrapped cells alone
      for (std::size_t Column = 0; Column < Row.size(); ++Column) {
        const auto Wrapped = Parts.find(Column);
        if (Wrapped != Parts.end()) {
          Line[Column] = I < Wrapped->second.size() ? Wrapped->second[I] : "";
        } else if (I == 0) {
          Line[Column] = Row[Column];
        }
      }
      Lines += PaddedLine(Line, Widths);
    }
    Out.push_back(std::move(Lines));
  }
  return Out;
}

std::vector<std::size_t> ColumnWidths(const std::vector<TTextRow>& Rows) {
  std::vector<std::size_t> Widths;
  for (const auto& Row : Rows) {
    Widths.resize(std::max(Widths.size(), Row.size()));
    for (std::size_t I = 0; I < Row.size(); ++I) {
      Widths[I] = std::max(Widths[I], DisplayColumns(Row[I]));
    }
  }
  return Widths;
}

}  // namespace solvane::report
