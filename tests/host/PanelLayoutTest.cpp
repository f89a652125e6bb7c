#include "host/PanelLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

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
// traces (which keep a line each); the page turns and comes round again.
TEST(PanelLayout, ALongObjectShowsAPageAtATime) {
  TPanelContent C = Busy();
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
  ASSERT_GE(First.size(), 5U);
  EXPECT_EQ(First.front(), "row 0");
  const auto Second = RowsShown(1);
  ASSERT_FALSE(Second.empty());
  EXPECT_EQ(Second.front(), "row " + std::to_string(First.size()));
  const int Pages = (30 + static_cast<int>(First.size()) - 1) / static_cast<int>(First.size());
  EXPECT_EQ(RowsShown(Pages), First);
  const auto Lines = LayoutPanel(C, {80, 24});
  EXPECT_TRUE(Shows(Lines, "; type page for more)"));
  EXPECT_TRUE(Shows(Lines, "Messages:"));
  EXPECT_EQ(static_cast<int>(Lines.size()), 24);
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
