#include "host/PanelLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace solvane::test {
namespace {

using host::LayoutPanel;
using host::TLineStyle;
using host::TPanelContent;
using host::TPanelLine;
using host::TTerminalSize;

int Columns(const std::string& Text) {
  return static_cast<int>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return (C & 0xC0) != 0x80; }));
}

bool Shows(const std::vector<TPanelLine>& Lines, const std::string& Text) {
  return std::any_of(Lines.begin(), Lines.end(),
                     [&](const TPanelLine& L) { return L.Text.find(Text) != std::string::npos; });
}

// A check in full swing: a long instruction, fields, many multi-line traces and
// messages, a question open and a half-typed answer.
TPanelContent Busy() {
  TPanelContent C;
  C.Title = "1.2.2 Adjust Z Light Barrier  (Adjustzlightbarrier.TAdjustZLightBarrier, #1202)";
  C.State = {"Instrument: drawer in, press Z 30000", "Module state: Loaded"};
  C.Instruction =
      "Turn the adjustment screw of the Z light barrier until the deviation shown is within "
      "+/- 50 increments, then go on with the next step.";
  C.Fields = {{"Light barrier", "ok", false},
              {"Switch-off position [incr.]", "30260", false},
              {"Deviation [incr.]", "-260", true}};
  C.Progress = 40;
  for (int I = 0; I < 30; ++I) {
    C.Messages.push_back("message " + std::to_string(I));
    C.Traces.push_back("trace 50: block temperatures\n  well " + std::to_string(I) +
                       ": 95.0 °C 94.9 °C 95.1 °C 95.0 °C 94.8 °C 95.2 °C 95.0 °C 94.9 °C");
  }
  C.Status = "running";
  C.Prompt = "Go on with the next step? [next | end]";
  C.Hint = "  also: wait:S, end, plate:CODE, noplate";
  C.Input = "ne";
  return C;
}

struct TSizeCase {
  const char* Name;
  TTerminalSize Size;
};

class PanelLayoutSizes : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(PanelLayoutSizes, FitsAndKeepsWhatMatters) {
  const TTerminalSize Size = GetParam().Size;
  const auto Lines = LayoutPanel(Busy(), Size);
  ASSERT_LE(static_cast<int>(Lines.size()), Size.Rows);
  for (const auto& L : Lines) {
    EXPECT_LE(Columns(L.Text), Size.Columns) << L.Text;
  }
  EXPECT_EQ(Lines.back().Text, "> ne") << "the typed answer is the last line";
  const auto Hint = std::find_if(Lines.begin(), Lines.end(), [](const TPanelLine& L) {
    return L.Text.rfind("  also:", 0) == 0;
  });
  for (auto It = Hint; It != Lines.end() && It + 1 != Lines.end(); ++It) {
    EXPECT_EQ(It->Text.rfind("  ", 0), 0u) << "the hint goes on indented: " << It->Text;
  }
  EXPECT_TRUE(Shows(Lines, "Instruction: Turn"));
  EXPECT_TRUE(Shows(Lines, "end]")) << "the question's end stays";
  if (Size.Rows >= 12) {
    EXPECT_TRUE(Shows(Lines, "next | end"));
    EXPECT_TRUE(Shows(Lines, "Adjust Z Light Barrier"));
    EXPECT_TRUE(Shows(Lines, "Deviation [incr.]"));
    EXPECT_TRUE(Shows(Lines, "-260  FAILED"));
  }
  if (Size.Rows >= 24) {
    EXPECT_TRUE(Shows(Lines, "message 29")) << "the newest message is shown";
    EXPECT_TRUE(Shows(Lines, "well 29")) << "the newest trace is shown";
    EXPECT_FALSE(Shows(Lines, "well 0:")) << "old traces give way";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PanelLayoutSizes,
                         ::testing::Values(TSizeCase{"Classic", {80, 24}},
                                           TSizeCase{"Tall", {100, 45}},
                                           TSizeCase{"Narrow", {40, 24}},
                                           TSizeCase{"Low", {80, 12}}, TSizeCase{"Tiny", {20, 4}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PanelLayout, UsesATallTerminalForMoreHistory) {
  const auto Small = LayoutPanel(Busy(), {80, 24});
  const auto Tall = LayoutPanel(Busy(), {80, 45});
  EXPECT_EQ(Tall.size(), 45u);
  EXPECT_GT(Tall.size(), Small.size());
}

TEST(PanelLayout, AFewLinesLeaveRoomUnused) {
  TPanelContent C;
  C.Title = "Check";
  C.Instruction = "Open the drawer.";
  C.Messages = {"one"};
  C.Status = "running";
  const auto Lines = LayoutPanel(C, {80, 24});
  EXPECT_EQ(Lines, (std::vector<TPanelLine>{{"Check", TLineStyle::Bold},
                                            {"Instruction: Open the drawer.", TLineStyle::Normal},
                                            {"Messages:", TLineStyle::Bold},
                                            {"  one", TLineStyle::Normal},
                                            {"Status: running", TLineStyle::Normal},
                                            {"> ", TLineStyle::Normal}}));
}

TEST(PanelLayout, AnEndingReplacesStatusQuestionAndInput) {
  TPanelContent C = Busy();
  C.Ending = {"== FAILED (exit 1)", "   failed: Deviation [incr.] = -260", "   duration: 12.0 s"};
  C.StatusStyle = TLineStyle::Failed;
  const auto Lines = LayoutPanel(C, {80, 24});
  EXPECT_EQ(Lines.back().Text, "   duration: 12.0 s");
  EXPECT_TRUE(Shows(Lines, "== FAILED (exit 1)"));
  EXPECT_FALSE(Shows(Lines, "Status: running"));
  EXPECT_FALSE(Shows(Lines, "next | end"));
  EXPECT_FALSE(Shows(Lines, "Progress"));
}

// Messages show whole, newest last; one that does not fit shows its beginning,
// marked; a single row names the section. Never the tail of a message alone.
TEST(PanelLayout, MessagesShowWholeOrFromTheirBeginning) {
  TPanelContent C;
  C.Title = "Check";
  C.Instruction = "Go.";
  C.Status = "running";
  C.Messages = {"an older message", "the newest message, long enough to fold over three lines"};
  const auto MessageLines = [&C](int Rows) {
    std::vector<std::string> Texts;
    for (const auto& L : LayoutPanel(C, {30, Rows})) {
      Texts.push_back(L.Text);
    }
    // Title and instruction above, status and input line below.
    return std::vector<std::string>(Texts.begin() + 2, Texts.end() - 2);
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(MessageLines(9), (Lines{"Messages:", "  an older message", "  the newest message, long",
                                    "  enough to fold over three", "  lines"}));
  EXPECT_EQ(MessageLines(8), (Lines{"Messages:", "  the newest message, long",
                                    "  enough to fold over three", "  lines"}));
  EXPECT_EQ(MessageLines(7),
            (Lines{"Messages:", "  the newest message, long", "  enough to fold over three~"}));
  EXPECT_EQ(MessageLines(5), (Lines{"Messages: the newest message,~"}));
}

// A table longer than the room shows a page at a time, ahead of messages and
// traces (which keep a line each), its heading on each; the page turns and
// comes round again.
TEST(PanelLayout, ALongObjectShowsAPageAtATime) {
  TPanelContent C = Busy();
  C.Object.push_back("filter set demo");
  for (int I = 0; I < 30; ++I) {
    C.Object.push_back("row " + std::to_string(I));
  }
  const auto RowsShown = [&](int Page) {
    C.ObjectPage = Page;
    std::vector<std::string> Rows;
    for (const auto& L : LayoutPanel(C, {80, 24})) {
      if (L.Text.rfind("  row ", 0) == 0) {
        Rows.push_back(L.Text.substr(2));
      }
    }
    return Rows;
  };
  const auto First = RowsShown(0);
  ASSERT_GE(First.size(), 4U);
  EXPECT_EQ(First.front(), "row 0");
  const auto Second = RowsShown(1);
  ASSERT_FALSE(Second.empty());
  EXPECT_EQ(Second.front(), "row " + std::to_string(First.size()));
  C.ObjectPage = 1;
  EXPECT_TRUE(Shows(LayoutPanel(C, {80, 24}), "  filter set demo"));
  const int Pages = (30 + static_cast<int>(First.size()) - 1) / static_cast<int>(First.size());
  EXPECT_EQ(RowsShown(Pages), First);
  const auto Lines = LayoutPanel(C, {80, 24});
  EXPECT_TRUE(Shows(Lines, "; type page for more)"));
  EXPECT_TRUE(Shows(Lines, "Messages:"));
  EXPECT_EQ(static_cast<int>(Lines.size()), 24);
}

// A filter editor's object: two tables, each a header over rows, then the
// set's values by name; and which header each line goes under.
struct TTableObject {
  std::vector<std::string> Lines;
  std::vector<std::optional<std::size_t>> Header;
};

TTableObject FilterTables() {
  TTableObject T;
  for (const std::string Header : {"pos   waveLength bandWidth", "pos   param1 param2"}) {
    const std::size_t At = T.Lines.size();
    T.Lines.push_back(Header);
    T.Header.push_back(std::nullopt);
    for (const std::string Wheel : {"ex", "em"}) {
      for (int P = 0; P < 5; ++P) {
        T.Lines.push_back(Wheel + std::to_string(P) + "     " + std::to_string(500 + P) + "  20");
        T.Header.push_back(At);
      }
    }
  }
  T.Lines.insert(T.Lines.end(),
                 {"set   coverMarkerEx 2  coverMarkerEm 2", "      fluorScalingFactor 1000"});
  T.Header.insert(T.Header.end(), 2, std::nullopt);
  return T;
}

// A response's fields under the heading that names it.
TTableObject Headed() {
  TTableObject T{{"filter set demo"}, {std::nullopt}};
  for (int I = 0; I < 9; ++I) {
    T.Lines.push_back("ex " + std::to_string(I) + ": 470 nm, band 20 nm");
    T.Header.push_back(0);
  }
  return T;
}

// However low the room, the pages cover the object in order, no page holds
// more than the room, no row shows without its header, no page ends on a
// header, and a table that fits a page is not split.
TEST(PanelLayout, PagesShowNoRowWithoutItsHeader) {
  for (const auto& [Name, Object] :
       {std::pair{"filter tables", FilterTables()}, std::pair{"headed list", Headed()}}) {
    for (int Rows = 2; Rows <= 26; ++Rows) {
      SCOPED_TRACE(std::string(Name) + " in " + std::to_string(Rows) + " rows");
      const auto Pages = host::PageObject(Object.Lines, Rows);
      ASSERT_FALSE(Pages.empty());
      std::size_t Next = 0;
      for (const auto& Page : Pages) {
        EXPECT_EQ(Page.First, Next);
        ASSERT_GT(Page.End, Page.First);
        EXPECT_LE(Page.End - Page.First + (Page.Header ? 1 : 0), static_cast<std::size_t>(Rows));
        for (std::size_t I = Page.First; I < Page.End; ++I) {
          const auto& Wanted = Object.Header[I];
          EXPECT_TRUE(!Wanted || *Wanted >= Page.First || Page.Header == Wanted)
              << Object.Lines[I] << " without its header";
        }
        if (Page.End < Object.Lines.size()) {
          EXPECT_FALSE(!Object.Header[Page.End - 1] && Object.Header[Page.End].has_value() &&
                       Page.End - 1 > Page.First)
              << "a page ends on a header: " << Object.Lines[Page.End - 1];
        }
        Next = Page.End;
      }
      EXPECT_EQ(Next, Object.Lines.size());
    }
  }
  EXPECT_TRUE(host::PageObject(FilterTables().Lines, 1).empty()) << "no row fits with a header";
  // Eleven lines a table: in twelve rows each table has a page to itself.
  using host::TObjectPage;
  EXPECT_EQ(host::PageObject(FilterTables().Lines, 12),
            (std::vector<TObjectPage>{
                {std::nullopt, 0, 11}, {std::nullopt, 11, 23}, {std::nullopt, 23, 24}}));
  EXPECT_EQ(host::PageObject(FilterTables().Lines, 6),
            (std::vector<TObjectPage>{{std::nullopt, 0, 6},
                                      {0, 6, 11},
                                      {std::nullopt, 11, 17},
                                      {11, 17, 22},
                                      {std::nullopt, 22, 24}}));
}

// The page line says where the engineer is: more to come, the way back to the
// first lines from the last page, and nothing to type once the run has ended.
TEST(PanelLayout, ThePageLineTellsWhatPageTurnsTo) {
  TPanelContent C = Busy();
  C.Object = FilterTables().Lines;
  const auto PageLine = [&C](int Page) {
    C.ObjectPage = Page;
    for (const auto& L : LayoutPanel(C, {80, 24})) {
      if (L.Text.rfind("  (lines ", 0) == 0) {
        return L.Text;
      }
    }
    return std::string("none");
  };
  EXPECT_THAT(PageLine(0), ::testing::EndsWith("; type page for more)"));
  int Last = 1;
  while (PageLine(Last).find("for more") != std::string::npos && Last < 30) {
    ++Last;
  }
  EXPECT_THAT(PageLine(Last), ::testing::EndsWith(" of 24; type page for the first lines)"));
  EXPECT_THAT(PageLine(Last + 1), ::testing::StartsWith("  (lines 1-"));
  C.Ending = {"== PASSED by the engineer (exit 0)", "   record: run-20261214-161715/01-X.jsonl"};
  EXPECT_THAT(PageLine(1), ::testing::MatchesRegex("  \\(lines [0-9]+-[0-9]+ of 24\\)"));
}

// At 80 columns the class name goes where there is room after the title, and
// never cuts it; the number stays.
TEST(PanelLayout, TheTitleIsNeverCutByTheClassName) {
  const struct {
    const char* Title;
    const char* Class;
    int Width;
    const char* Shown;
  } Cases[] = {
      {"1.2.2 Adjust Z Light Barrier", "Adjustzlightbarrier.TAdjustZLightBarrier", 80,
       "1.2.2 Adjust Z Light Barrier  (Adjustzlightbarrier.TAdjustZLightBarrier, #1202)"},
      {"2.3.1 Exchange Reference Channel", "Exchangereferencechannel.TExchangeReferenceChannel", 80,
       "2.3.1 Exchange Reference Channel  (#1202)"},
      {"2.3.1 Exchange Reference Channel", "Exchangereferencechannel.TExchangeReferenceChannel", 20,
       "2.3.1 Exchange Refe~"},
      {"Check", "", 80, "Check  (#1202)"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(host::TitleLine(Case.Title, Case.Class, 1202, Case.Width), Case.Shown);
  }
  EXPECT_EQ(host::TitleLine("Check", "", std::nullopt, 80), "Check");
}

// Paths and lists break at their separators, prose at its blanks.
TEST(PanelLayout, FoldsPathsAtTheirSeparators) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* Text;
    int Width;
    Lines Folded;
  } Cases[] = {
      {"History: kept (2711, 2026-12-14T16:18:22Z, 13 checks) in SQLite "
       "/home/engineer/service/history/of/the/instruments/kept/here/solvane-history.sqlite",
       80,
       {"History: kept (2711, 2026-12-14T16:18:22Z, 13 checks) in SQLite",
        "/home/engineer/service/history/of/the/instruments/kept/here/", "solvane-history.sqlite"}},
      {"/tmp/visits/visit-20261214-161822/report.html",
       30,
       {"/tmp/visits/", "visit-20261214-161822/", "report.html"}},
      {"ex1,ex2,ex3,em1,em2", 8, {"ex1,ex2,", "ex3,em1,", "em2"}},
      {"Turn the screw until it reads +/- 50 increments",
       31,
       {"Turn the screw until it reads", "+/- 50 increments"}},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(host::Fold(Case.Text, Case.Width), Case.Folded) << Case.Text;
  }
}

// Every label has its column at 80: the values line up after the widest.
TEST(PanelLayout, FieldLabelsFitTheirColumn) {
  TPanelContent C;
  C.Title = "Check";
  C.Status = "running";
  C.Fields = {{"Reference channel at the dark position", "1234", false},
              {"Cover [°C]", "104", true}};
  const auto Lines = LayoutPanel(C, {80, 24});
  EXPECT_TRUE(Shows(Lines, "  Reference channel at the dark position 1234"));
  EXPECT_TRUE(Shows(Lines, "  Cover [°C]" + std::string(28, ' ') + " 104  FAILED"));
  const auto Narrow = LayoutPanel(C, {40, 24});
  EXPECT_TRUE(Shows(Narrow, "  Reference channel at"));
  EXPECT_TRUE(Shows(Narrow, "  the dark position    1234"));
  for (const auto& L : Narrow) {
    EXPECT_LE(Columns(L.Text), 40) << L.Text;
  }
}

TEST(PanelLayout, FoldsAtBlanksAndCutsMarked) {
  EXPECT_EQ(host::Fold("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(host::Fold("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(host::Fold("a\nb", 10), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host::FoldHanging("also: one, two, three", 12, 4),
            (std::vector<std::string>{"also: one,", "    two,", "    three"}));
  EXPECT_EQ(host::Cut("95.0 °C and more", 8), "95.0 °C~");
  EXPECT_EQ(host::Cut("short", 8), "short");
  EXPECT_EQ(host::OneLine("1\n2\nrun +59 s\n", 40), "1 / 2 / run +59 s");
  EXPECT_EQ(host::OneLine("1\n2\nrun +59 s\n", 8), "1 / 2 /~");
}

// Help text wraps at blanks; a line goes on under its description column.
TEST(PanelLayout, WrapsHelpUnderTheDescription) {
  EXPECT_EQ(host::WrapColumns("  --seed N    Seed of the simulated instrument's noise\n"
                              "Usage: solvane run [OPTIONS] NAME\n",
                              40),
            "  --seed N    Seed of the simulated\n"
            "              instrument's noise\n"
            "Usage: solvane run [OPTIONS] NAME\n");
  EXPECT_EQ(host::WrapColumns("A paragraph without a column that goes on and on\n", 20),
            "A paragraph without\na column that goes\non and on\n");
}

}  // namespace
}  // namespace solvane::test
