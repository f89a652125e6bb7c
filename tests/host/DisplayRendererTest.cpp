// The rules of the terminal's two renderers and of the display state they share:
// the status a run's events leave, the plain lines an event is worth, and what
// the panel offers and holds back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "host/Display.h"
#include "host/DisplayEvents.h"
#include "host/LineRenderer.h"
#include "host/PanelRenderer.h"
#include "platform/jobs/Properties.h"

namespace solvane::test {
namespace {

using host::TDisplayEvent;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

host::TRunEnded EndedAs(engine::TOutcome Outcome) {
  engine::TRunOutcome O;
  O.Outcome = Outcome;
  O.DurationMs = 1200;
  return {{O, ""}};
}

host::TDisplayState StateAfter(const std::vector<TDisplayEvent>& Events) {
  host::TDisplayState State;
  for (const auto& E : Events) {
    State.Apply(E);
  }
  return State;
}

struct TStatusCase {
  const char* Name;
  std::vector<TDisplayEvent> Events;
  std::string Text;
  host::TLineStyle Style;
};

TEST(DisplayState, TheStatusSaysWhereTheRunStands) {
  using host::TLineStyle;
  const auto Judgement = host::TQuestionAsked{engine::JudgementQuestion()};
  const auto Repeat = host::TQuestionAsked{engine::RepeatQuestion()};
  const TStatusCase Cases[] = {
      {"a new run", {}, "running", TLineStyle::Normal},
      {"a question while running", {Repeat}, "running", TLineStyle::Normal},
      {"a passed verdict", {host::TVerdictGiven{true}}, "PASSED", TLineStyle::Passed},
      // What follows a failed verdict may still change how the run ends.
      {"a failed verdict", {host::TVerdictGiven{false}}, "FAILED", TLineStyle::Normal},
      {"over, to be judged",
       {host::TJudgementAwaited{}},
       "ended; waiting for your judgement",
       TLineStyle::Normal},
      {"the judgement asked",
       {host::TJudgementAwaited{}, Judgement},
       "ended; waiting for your judgement",
       TLineStyle::Normal},
      {"a question after the judgement",
       {host::TJudgementAwaited{}, Judgement, Repeat},
       "ended; judged",
       TLineStyle::Normal},
      {"ended after a failed verdict",
       {host::TVerdictGiven{false}, EndedAs(engine::TOutcome::Failed)},
       "FAILED",
       TLineStyle::Failed},
      {"ended passed", {EndedAs(engine::TOutcome::Passed)}, "PASSED", TLineStyle::Passed},
      {"judged good",
       {host::TJudgementAwaited{}, EndedAs(engine::TOutcome::PassedByEngineer)},
       "PASSED by the engineer",
       TLineStyle::Passed},
      {"ended by the engineer",
       {EndedAs(engine::TOutcome::Ended)},
       engine::OutcomeText(EndedAs(engine::TOutcome::Ended).Ending.Outcome),
       TLineStyle::Failed},
  };
  for (const auto& C : Cases) {
    const host::TDisplayState State = StateAfter(C.Events);
    EXPECT_EQ(State.StatusText(), C.Text) << C.Name;
    EXPECT_EQ(State.StatusStyle(), C.Style) << C.Name;
  }
}

// The ending closes the question and what was being typed, and marks the last
// instruction done.
TEST(DisplayState, TheEndingLeavesNothingOpen) {
  const host::TDisplayState State = StateAfter({
      host::TInstructionGiven{1, "Open the door."},
      host::TProgressStep{40},
      host::TQuestionAsked{engine::RepeatQuestion()},
      host::TInputTyped{"ne"},
      EndedAs(engine::TOutcome::Ended),
  });
  EXPECT_FALSE(State.Prompt);
  EXPECT_EQ(State.Input, "");
  EXPECT_FALSE(State.Progress);
  EXPECT_TRUE(State.InstructionDone);
  EXPECT_TRUE(State.Ended());
  EXPECT_THAT(State.Ending.front(), HasSubstr("== "));
}

// The lines the plain renderer writes for events, each event taken into the
// state first as the display does.
class TLines {
 public:
  explicit TLines(bool Echo = false)
      : FRenderer(FOut, FState, Echo, [] {
          return host::TTerminalSize{40, 24};
        }) {}

  host::TDisplayState& State() { return FState; }

  std::vector<std::string> After(const std::vector<TDisplayEvent>& Events) {
    for (const auto& E : Events) {
      FState.Apply(E);
      FRenderer.Show(E);
    }
    std::vector<std::string> Lines;
    std::istringstream In(FOut.str());
    for (std::string L; std::getline(In, L);) {
      Lines.push_back(L);
    }
    return Lines;
  }

 private:
  std::ostringstream FOut;
  host::TDisplayState FState;
  host::TLineRenderer FRenderer;
};

struct TLinesCase {
  const char* Name;
  std::vector<TDisplayEvent> Events;
  std::vector<std::string> Lines;
};

TEST(LineRenderer, EachEventIsWorthItsLines) {
  const engine::TQuestion Next = engine::CheckQuestion(TPromptKind::NextStep, nullptr);
  const std::string Asked = "? " + engine::TerminalLine(Next);
  const TLinesCase Cases[] = {
      {"the start", {host::TRunStarted{}}, {"== Check"}},
      {"a question asked twice shows once",
       {host::TQuestionAsked{Next}, host::TQuestionClosed{}, host::TQuestionAsked{Next}},
       {Asked}},
      {"a question asked again after a note shows again",
       {host::TQuestionAsked{Next}, host::TNoted{"waited 5 s"}, host::TQuestionAsked{Next}},
       {Asked, "-- waited 5 s", Asked}},
      {"a verdict", {host::TVerdictGiven{false}}, {"== verdict: FAILED"}},
      {"waiting for the judgement is no line of its own",
       {host::TJudgementAwaited{}, host::TQuestionAsked{engine::RepeatQuestion()}},
       {"? " + engine::TerminalLine(engine::RepeatQuestion())}},
      {"a failed field, and its label once it stays the same",
       {host::TFieldShown{2, "1180", true}, host::TFieldShown{2, "1180", true}},
       {"  Field 2: 1180   << FAILED"}},
      {"a value without a place of its own",
       {host::TValueShown{"Temperature", "20"}},
       {"  Temperature = 20"}},
      {"the module's state",
       {host::TModuleStateShown{"ready"}, host::TModuleStateShown{"ready"}},
       {"  Module state: ready"}},
      {"barcode scanning, once",
       {host::TBarcodeScanningSwitched{}, host::TBarcodeScanningSwitched{}},
       {"  barcode scanning on"}},
      {"progress starts anew when switched on again",
       {host::TProgressSwitched{true}, host::TProgressStep{3}, host::TProgressStep{5},
        host::TProgressSwitched{true}, host::TProgressStep{5}},
       {"  progress 3 %", "  progress 5 %"}},
      {"a beep", {host::TBeeped{440, 200}}, {"  *beep* 440 Hz, 200 ms"}},
      {"a scanned code", {host::TBarcodeScanned{"$$Z"}}, {"  scanned barcode: $$Z"}},
      {"a message", {host::TMessageShown{"lamp on"}}, {"  message: lamp on"}},
      {"an error dialog", {host::TErrorDialogShown{"no lamp"}}, {"!! error dialog: no lamp"}},
      {"an object, line by line",
       {host::TObjectShown{{"pos  nm", "1    470"}, true}},
       {"  [object] pos  nm", "  [object] 1    470"}},
      {"traces below the level are left out until it is lowered",
       {host::TTraceWritten{10, "low"}, host::TTraceLevelSet{10}, host::TTraceWritten{10, "low"}},
       {"-- traces of level 10 and up are shown", "  trace 10: low"}},
      {"where a visit stands",
       {host::TVisitProgressShown{"check 3 of 29; so far 2 PASSED"}},
       {"-- check 3 of 29; so far 2 PASSED"}},
      {"what is typed, paged or closed is not worth a line",
       {host::TInputTyped{"ne"}, host::TPageTurned{}, host::TQuestionClosed{},
        host::TInstrumentChanged{}},
       {}},
  };
  for (const auto& C : Cases) {
    TLines Lines;
    Lines.State().Title = {"Check"};
    Lines.State().MinTraceLevel = 20;
    EXPECT_THAT(Lines.After(C.Events), ElementsAreArray(C.Lines)) << C.Name;
  }
}

TEST(LineRenderer, TheEndingIsWrittenWholeFoldedToTheTerminal) {
  engine::TRunOutcome Failed;
  Failed.Outcome = engine::TOutcome::Failed;
  Failed.DurationMs = 2500;
  Failed.FailedValues = {{1, "Bias value", "1180", ""}};
  TLines Lines;
  EXPECT_THAT(Lines.After({host::TRunEnded{{Failed, "run.jsonl"}}}),
              ElementsAreArray({"== FAILED (exit 1)", "   failed: Bias value = 1180",
                                "   duration: 2.5 s of clock time", "   record: run.jsonl"}));
  // A record's path longer than the terminal's 40 columns goes on under it, at a '/'.
  TLines Long;
  EXPECT_THAT(
      Long.After({host::TRunEnded{{Failed, "run-20261214-161715/01-Readbiasvalue.jsonl"}}}),
      ::testing::IsSupersetOf({"   record: run-20261214-161715/", "     01-Readbiasvalue.jsonl"}));
}

// Inputs are echoed where asked, but not a hand action: the run acknowledges it.
TEST(LineRenderer, InputsAreEchoedOnlyWhereTheTerminalDoesNotShowThem) {
  const std::vector<TDisplayEvent> Given = {host::TInputGiven{"next"},
                                            host::TInputGiven{"door:open"}};
  EXPECT_THAT(TLines(true).After(Given), ElementsAreArray({"> next"}));
  EXPECT_THAT(TLines(false).After(Given), IsEmpty());
}

// The instrument is written when it looks different after an event, whatever
// the event was.
TEST(LineRenderer, TheInstrumentIsWrittenWhenItLooksDifferent) {
  TLines Lines;
  std::string Door = "door closed";
  Lines.State().InstrumentView = [&Door] { return Door; };
  Lines.After({host::TInstrumentChanged{}, host::TPageTurned{}});
  Door = "door open";
  EXPECT_THAT(Lines.After({host::TPageTurned{}, host::TInstrumentChanged{}}),
              ElementsAreArray({"  instrument: door closed", "  instrument: door open"}));
}

struct THintCase {
  const char* Name;
  std::vector<TDisplayEvent> Events;
  std::string Hint;
};

TEST(PanelRenderer, TheHintSaysWhatElseMayBeTypedNow) {
  const std::string Terminal = "trace:N, page, help";
  const THintCase Cases[] = {
      {"nothing asked", {}, "  Nothing is asked now; you may type wait:S, end, " + Terminal},
      {"a question that offers the end",
       {host::TQuestionAsked{engine::CheckQuestion(TPromptKind::NextStep, nullptr)}},
       "  also: wait:S, " + Terminal},
      {"a question without the end",
       {host::TQuestionAsked{{"selection", "Press a button", {{"5", ""}}, ""}}},
       "  also: wait:S, end, " + Terminal},
      {"the check is over and waits to be judged",
       {host::TJudgementAwaited{}, host::TQuestionAsked{engine::JudgementQuestion()}},
       "  also: " + Terminal},
      {"judged",
       {host::TJudgementAwaited{}, host::TQuestionAsked{engine::RepeatQuestion()}},
       "  also: " + Terminal},
      {"ended", {EndedAs(engine::TOutcome::Passed)}, ""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(host::PanelContent(StateAfter(C.Events)).Hint, C.Hint) << C.Name;
  }
}

host::TDisplaySettings Panel(std::chrono::milliseconds Interval) {
  host::TDisplaySettings Settings;
  Settings.Panel = true;
  Settings.Size = [] { return host::TTerminalSize{}; };
  Settings.RedrawInterval = Interval;
  return Settings;
}

// What the engineer types shows at once, however long the panel waits to redraw.
TEST(PanelRenderer, TypingIsDrawnAtOnce) {
  std::ostringstream Out;
  host::TDisplay Display(Out, {"Check"}, nullptr, Panel(1h));
  Display.Value("OutputValue1", TVariant(std::string("first")));
  Display.Value("OutputValue1", TVariant(std::string("held")));
  Display.Typing("nex");
  EXPECT_THAT(Out.str(), HasSubstr("> nex"));
  EXPECT_THAT(Out.str(), HasSubstr("held")) << "the drawing shows the state as it is";
}

// The alternate screen would take an error away: it reaches standard error once
// the normal screen is back.
TEST(PanelRenderer, AnErrorWaitsForTheNormalScreen) {
  std::ostringstream Out;
  host::TDisplay Display(Out, {"Check"}, nullptr, Panel(0ms));
  ::testing::internal::CaptureStderr();
  Display.Error("the record is lost");
  const std::string WhileShown = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  Display.Ending(EndedAs(engine::TOutcome::HostError).Ending);
  const std::string AtTheEnd = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(WhileShown, Not(HasSubstr("the record is lost")));
  EXPECT_THAT(AtTheEnd, HasSubstr("solvane: the record is lost"));
  EXPECT_THAT(Out.str(), HasSubstr("the record is lost")) << "the panel shows it as a message";
}

}  // namespace
}  // namespace solvane::test
