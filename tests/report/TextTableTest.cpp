// Plain-text tables for the terminal: words wrapped to a width, and a table
// fitted into one by wrapping a single column.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "report/TextTable.h"

namespace solvane::report {
namespace {

using Lines = std::vector<std::string>;

TEST(WrapWordsTest, BreaksAtBlanksAndCutsOnlyAWordWiderThanTheLine) {
  const struct {
    const char* Text;
    std::size_t Width;
    Lines Expected;
  } Cases[] = {
      {"", 10, {""}},
      {"fits as it is", 13, {"fits as it is"}},
      {"one word per line", 5, {"one", "word", "per", "line"}},
      {"a  run   of blanks", 8, {"a run of", "blanks"}},
      {"Checkblockthermocycler.TCheck", 12, {"Checkblockth", "ermocycler.T", "Check"}},
      {"Block °C °C°C°C", 6, {"Block", "°C", "°C°C°C"}},  // columns, not bytes
      {"°C°C°C°C", 3, {"°C°", "C°C", "°C"}},              // never inside a character
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(WrapWords(C.Text, C.Width), C.Expected) << C.Text << " in " << C.Width;
  }
  EXPECT_EQ(WrappedLines("a b c", 4, 2), "  a\n  b\n  c\n");
}

// The wrapped column takes the room the others leave; their cells stay whole,
// so a duration never breaks across lines.
TEST(FittedRowsTest, OnlyTheWrappingColumnWrapsAndEveryLineFits) {
  const std::vector<TTextRow> Rows = {
      {"#", "Check", "Outcome", "Clock time"},
      {"1", "2.2.9 Check Cover Marker Coordinates", "PASSED WITH INSTRUMENT ERRORS", "284.5 s"},
      {"2", "1.1.1 Check Power Supply", "FAILED", "0.1 s"},
  };
  const Lines Fitted = FittedRows(Rows, 60, {1});
  ASSERT_EQ(Fitted.size(), 3u);
  EXPECT_EQ(Fitted[0], "#  Check           Outcome                        Clock time\n");
  EXPECT_EQ(Fitted[1],
            "1  2.2.9 Check     PASSED WITH INSTRUMENT ERRORS  284.5 s\n"
            "   Cover Marker\n"
            "   Coordinates\n");
  EXPECT_EQ(Fitted[2],
            "2  1.1.1 Check     FAILED                         0.1 s\n"
            "   Power Supply\n");
  for (const auto& Row : Fitted) {
    std::istringstream In(Row);
    for (std::string Line; std::getline(In, Line);) {
      EXPECT_LE(DisplayColumns(Line), 60u) << Line;
    }
  }
  // Two wrapping columns: the wider gives up room first, the clock time stays whole.
  EXPECT_EQ(FittedRows(Rows, 50, {1, 2})[1],
            "1  2.2.9 Check       PASSED WITH        284.5 s\n"
            "   Cover Marker      INSTRUMENT ERRORS\n"
            "   Coordinates\n");
  // Room enough: the rows as AlignedRows gives them.
  std::string Wide;
  for (const auto& Row : FittedRows(Rows, 200, {1, 2})) {
    Wide += Row;
  }
  EXPECT_EQ(Wide, AlignedRows(Rows));
}

}  // namespace
}  // namespace solvane::report
