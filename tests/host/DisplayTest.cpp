#include "host/Display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/jobs/Properties.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/ScreenCodes.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

// Output another thread may write while the test reads it.
class TSharedOutput : public std::streambuf {
 public:
  std::string Text() const {
    const std::lock_guard G(FMutex);
    return FText;
  }

 protected:
  int_type overflow(int_type C) override {
    if (C != traits_type::eof()) {
      const std::lock_guard G(FMutex);
      FText += traits_type::to_char_type(C);
    }
    return C;
  }
  std::streamsize xsputn(const char* S, std::streamsize N) override {
    const std::lock_guard G(FMutex);
    FText.append(S, static_cast<std::size_t>(N));
    return N;
  }

 private:
  mutable std::mutex FMutex;
  std::string FText;
};

host::TDisplaySettings PanelSettings(std::chrono::milliseconds Interval = 0ms) {
  host::TDisplaySettings Settings;
  Settings.Panel = true;
  Settings.MinTraceLevel = 50;
  Settings.Size = [] { return host::TTerminalSize{}; };
  Settings.RedrawInterval = Interval;
  return Settings;
}

engine::TRunOutcome FailedOutcome() {
  engine::TRunOutcome Failed;
  Failed.Outcome = engine::TOutcome::Failed;
  Failed.DurationMs = 2500;
  Failed.FailedValues = {{1, "Bias value", "1180", ""}};
  return Failed;
}

// The panel of a failed run, drawn into a string on a terminal of 80x24.
std::string FailedPanel() {
  std::ostringstream Out;
  host::TDisplay Display(Out, {"Check"}, nullptr, PanelSettings());
  Display.Value("FailedValue1", TVariant(std::string("1180")));
  Display.Ending({FailedOutcome(), ""});
  return Out.str();
}

TEST(Display, NoColorLeavesTheColoursOut) {
  EXPECT_THAT(FailedPanel(), HasSubstr("\033[31m"));
  std::string Plain;
  {
    const TEnvironmentVariable NoColor("NO_COLOR", "1");
    Plain = FailedPanel();
  }
  EXPECT_THAT(Plain, Not(HasSubstr("\033[31m")));
  EXPECT_THAT(Plain, Not(HasSubstr("\033[1m")));
  EXPECT_THAT(Plain,
              HasSubstr("== FAILED (exit 1)\n   failed: Bias value = 1180\n   duration: 2.5 s"));
}

TEST(Display, TheTraceLevelCanBeLoweredWhileRunningAndItIsAcknowledged) {
  std::ostringstream Out;
  host::TDisplay Display(Out, {"Check"}, nullptr, PanelSettings());
  Display.Trace(50, "shown");
  const auto Before = Out.str().size();
  Display.Trace(25, "a value");
  EXPECT_THAT(Out.str().substr(Before), Not(HasSubstr("a value")));
  Display.TraceLevel(25);
  EXPECT_THAT(Out.str().substr(Before), HasSubstr("trace 25: a value"));
  EXPECT_THAT(Out.str().substr(Before), HasSubstr("traces of level 25 and up are shown"));
}

// Updates far faster than the redraw interval: the screen is drawn once, the
// latest state before the ending is not lost, and the last screen goes to the
// normal screen.
TEST(Display, APanelDrawsAtItsPaceAndLeavesTheLastScreenOnTheNormalScreen) {
  std::ostringstream Out;
  {
    host::TDisplay Display(Out, {"Check"}, nullptr, PanelSettings(1h));
    for (int I = 0; I <= 1000; ++I) {
      Display.Value("OutputValue1", TVariant(std::int64_t{I}));
    }
    EXPECT_THAT(Out.str(), Not(HasSubstr("1000")));
    Display.Ending({FailedOutcome(), "run.jsonl"});
  }
  const std::string S = Out.str();
  EXPECT_EQ(S.rfind(EnterAlternate, 0), 0u) << "the panel begins on the alternate screen";
  EXPECT_EQ(Count(S, ClearScreen), 1);
  EXPECT_EQ(Count(S, LeaveAlternate), 1);
  const std::string Normal = S.substr(S.find(LeaveAlternate));
  EXPECT_THAT(Normal, HasSubstr("Field 1                      1000\n"));
  EXPECT_THAT(Normal, HasSubstr("   record: run.jsonl"));
  EXPECT_THAT(Normal, Not(HasSubstr("\033[1;1H"))) << "no cursor addressing on the normal screen";
}

TEST(Display, APendingChangeIsDrawnOnceTheIntervalHasPassed) {
  TSharedOutput Shared;
  std::ostream Out(&Shared);
  host::TDisplay Display(Out, {"Check"}, nullptr, PanelSettings(50ms));
  Display.Value("OutputValue1", TVariant(std::string("first")));
  Display.Value("OutputValue1", TVariant(std::string("latest")));
  const auto Give = std::chrono::steady_clock::now() + 1min;
  while (Shared.Text().find("latest") == std::string::npos &&
         std::chrono::steady_clock::now() < Give) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_THAT(Shared.Text(), HasSubstr("latest"));
}

TEST(Display, WhateverEndsTheRunTheAlternateScreenIsLeft) {
  std::ostringstream Out;
  { host::TDisplay Display(Out, {"Check"}, nullptr, PanelSettings()); }
  EXPECT_EQ(Count(Out.str(), EnterAlternate), 1);
  EXPECT_THAT(Out.str(), ::testing::EndsWith(LeaveAlternate));
}

TEST(ScreenPainter, RewritesOnlyTheLinesThatChanged) {
  host::TScreenPainter Painter(false);
  const host::TTerminalSize Size{40, 10};
  const std::string First = Painter.Paint({{"title"}, {"value 1"}, {"> "}}, Size);
  EXPECT_EQ(Count(First, ClearScreen), 1);
  EXPECT_THAT(First, HasSubstr("\033[2;1H\033[Kvalue 1"));
  EXPECT_THAT(Painter.Paint({{"title"}, {"value 1"}, {"> "}}, Size), IsEmpty());

  const std::string Changed = Painter.Paint({{"title"}, {"value 2"}, {"> ne"}}, Size);
  EXPECT_THAT(Changed, Not(HasSubstr("\033[2J")));
  EXPECT_THAT(Changed, Not(HasSubstr("title")));
  EXPECT_THAT(Changed, HasSubstr("\033[2;1H\033[Kvalue 2"));
  EXPECT_THAT(Changed, HasSubstr("\033[3;1H\033[K> ne"));
  EXPECT_THAT(Changed, HasSubstr("\033[3;5H")) << "the cursor waits after the typed text";

  const std::string Shorter = Painter.Paint({{"title"}}, Size);
  EXPECT_THAT(Shorter, HasSubstr("\033[2;1H\033[J")) << "what is gone is erased";
  EXPECT_EQ(Count(Painter.Paint({{"title"}}, {60, 10}), ClearScreen), 1) << "a new size";
}

// Plain lines: a value when it changes, progress by tenths, a trace on one line,
// a question once while it is open, the engineer's inputs echoed (a hand action
// is acknowledged by the run), continued lines indented.
TEST(Display, PlainLinesSayWhatChanged) {
  std::ostringstream Out;
  host::TDisplaySettings Settings;
  Settings.EchoInputs = true;
  Settings.Size = [] { return host::TTerminalSize{40, 24}; };
  host::TDisplay Display(Out, {"Check"}, nullptr, Settings);
  for (int I = 0; I < 3; ++I) {
    Display.Value("OutputValue1", TVariant(std::string("Warmup")));
  }
  Display.Value("OutputValue1", TVariant(std::string("On")));
  Display.Value(Property::EnableProgress, TVariant(true));
  for (std::int64_t Step = 0; Step <= 100; Step += 3) {
    Display.Value(Property::ProgressStep, TVariant(Step == 99 ? 100 : Step));
  }
  Display.Trace(50, "1\n2\nrun +59 s\n500\n59841\n5000\n2510\n96\n");
  const engine::TQuestion Button{"selection", "Press a button", {{"5", ""}, {"end", "End"}}, ""};
  Display.Prompt(Button);
  Display.Prompt(Button);
  Display.Given("5");
  Display.Given("plate:ABC");
  Display.Prompt(Button);
  Display.Instruction(2, "Open the drawer.\nThen press Next.");
  std::vector<std::string> Lines;
  std::istringstream In(Out.str());
  for (std::string L; std::getline(In, L);) {
    Lines.push_back(L);
  }
  EXPECT_THAT(Lines, ElementsAre("== Check", "  Field 1: Warmup", "  Field 1: On", "  progress 0 %",
                                 "  progress 12 %", "  progress 21 %", "  progress 30 %",
                                 "  progress 42 %", "  progress 51 %", "  progress 60 %",
                                 "  progress 72 %", "  progress 81 %", "  progress 90 %",
                                 "  progress 100 %", "  trace 50: 1 / 2 / run +59 s / 500 / 5~",
                                 "? Press a button [5 | end]", "> 5", "? Press a button [5 | end]",
                                 "[instruction 2] Open the drawer.", "    Then press Next."));
}

struct TDisplayHintCase {
  std::vector<std::string> Parts;
  std::vector<std::string> Actions;
};

TEST(Display, TheHandActionsOfferedAreThoseOfTheCheck) {
  const TDisplayHintCase Cases[] = {
      {{}, {}},
      {{"lamp"}, {}},
      {{"door", "magnet"}, {"door:open|closed"}},
      {{"drawer"}, {"loadbutton:down|up", "zscrew:N", "xscrew:N"}},
      {{"leds", "drawer", "plate"},
       {"plate:CODE", "noplate", "loadbutton:down|up", "zscrew:N", "xscrew:N"}},
  };
  for (const auto& C : Cases) {
    engine::TCatalogueEntry Entry;
    Entry.Instrument = C.Parts;
    EXPECT_EQ(host::HandActionsFor(&Entry), C.Actions) << ::testing::PrintToString(C.Parts);
  }
  EXPECT_THAT(host::HandActionsFor(nullptr), IsEmpty());
}

TEST(Display, ThePromptSaysWhatElseMayBeTypedAndNamesEachInputOnce) {
  engine::TCatalogueEntry Entry;
  Entry.Instrument = {"door"};
  std::ostringstream Out;
  host::TDisplay Display(Out, {"Check"}, &Entry, PanelSettings());
  EXPECT_THAT(Out.str(),
              HasSubstr("Nothing is asked now; you may type wait:S, end, door:open|closed, "));
  Display.Prompt(engine::CheckQuestion(TPromptKind::NextStep, nullptr));
  EXPECT_THAT(Out.str(), HasSubstr("  also: wait:S, door:open|closed, trace:N, page, help"));
  Display.Filters({"pos   waveLength"});
  EXPECT_THAT(Out.str(), HasSubstr("filter:ex3.waveLength=575)"));
}

// Before the first instruction the panel says what the check is for; after the
// verdict (or once the check waits to be judged) the last instruction is done.
TEST(Display, TheInstructionLineSaysWhatHoldsNow) {
  engine::TCatalogueEntry Entry;
  Entry.Purpose = "Switch the lamp on and off.";
  std::ostringstream Out;
  host::TDisplay Display(Out, {"Check"}, &Entry, PanelSettings());
  EXPECT_THAT(Out.str(), HasSubstr("Purpose: Switch the lamp on and off."));
  Display.Instruction(3, "Turn the screw.");
  EXPECT_THAT(Out.str(), HasSubstr("Instruction: Turn the screw."));
  Display.Verdict(true);
  EXPECT_THAT(Out.str(), HasSubstr("Done: Turn the screw."));
  Display.Instruction(4, "Watch the lamp.");
  Display.AwaitJudgement();
  EXPECT_THAT(Out.str(), HasSubstr("Done: Watch the lamp."));
  EXPECT_THAT(Out.str(), HasSubstr("Status: ended; waiting for your judgement"));
}

}  // namespace
}  // namespace solvane::test
