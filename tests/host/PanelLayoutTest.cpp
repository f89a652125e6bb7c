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

TEST(PanelLayout, FoldsAtBlanksAndCutsMarked) {
  EXPECT_EQ(host::Fold("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(host::Fold("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(host::Fold("a\nb", 10), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host::Cut("95.0 °C and more", 8), "95.0 °C~");
  EXPECT_EQ(host::Cut("short", 8), "short");
}

}  // namespace
}  // namespace solvane::test
