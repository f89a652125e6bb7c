#pragma once

// What the terminal is told of a running check, as typed events, and the run's
// display state they build. The display (host/Display.h) turns each call of the
// view into one event, takes it into the state, and hands it to its renderer:
// the live panel (host/PanelRenderer.h) or the plain lines (host/LineRenderer.h).
// The state is the same whichever renderer shows it.
//
//   State.Apply(TVerdictGiven{false});   // State.StatusText() == "FAILED"
//   Renderer.Show(TVerdictGiven{false}); // "== verdict: FAILED", or the panel redrawn

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Outcome.h"
#include "engine/Question.h"
#include "host/PanelLayout.h"
#include "platform/jobs/Variant.h"

namespace solvane::host {

// What a run's display is titled: the check's title, its class and its number.
struct TRunTitle {
  TRunTitle(std::string Title, std::string Class = {}, std::optional<int> No = {})
      : Text(std::move(Title)), ClassName(std::move(Class)), Number(No) {}
  std::string Text;
  std::string ClassName;
  std::optional<int> Number;
};

// How a run ended, as its last screen shows it.
struct TRunEnding {
  engine::TRunOutcome Outcome;
  std::string Record;  // where the record went; empty: none was kept
};

using TSizeSource = std::function<TTerminalSize()>;

// The events, one for each thing the view is told.
struct TRunStarted {};
struct TFieldShown {
  int Field = 0;
  std::string Text;
  bool Failed = false;
};
struct TProgressSwitched {
  bool On = false;
};
struct TProgressStep {
  int Step = 0;
};
struct TBarcodeScanningSwitched {};
struct TModuleStateShown {
  std::string Text;
};
// A published value the display has no place of its own for.
struct TValueShown {
  std::string Name;
  std::string Text;
};
struct TInstructionGiven {
  int Id = 0;
  std::string Text;
};
struct TMessageShown {
  std::string Text;
};
struct TTraceWritten {
  int Level = 0;
  std::string Text;
};
struct TQuestionAsked {
  engine::TQuestion Question;
};
struct TQuestionClosed {};
struct TBeeped {
  int Frequency = 0;
  int DurationMs = 0;
};
struct TBarcodeScanned {
  std::string Code;
};
struct TVerdictGiven {
  bool Passed = false;
};
struct TJudgementAwaited {};
// A note of the host's own, or of the check's job state.
struct TNoted {
  std::string Text;
};
// An error of the run itself: a note that goes to standard error as well.
struct TErrorRaised {
  std::string Text;
};
struct TErrorDialogShown {
  std::string Text;
};
struct TObjectShown {
  std::vector<std::string> Lines;
  bool Filters = false;  // a filter set the engineer may edit
};
struct TTraceLevelSet {
  int Level = 0;
};
struct TInputTyped {
  std::string Input;
};
struct TPageTurned {};
// The instrument may look different: the engineer's hands changed it, or the
// terminal changed its size.
struct TInstrumentChanged {};
// An input the engineer gave, as the record has it.
struct TInputGiven {
  std::string Token;
};
struct TVisitProgressShown {
  std::string Progress;
};
struct TRunEnded {
  TRunEnding Ending;
};

using TDisplayEvent =
    std::variant<TRunStarted, TFieldShown, TProgressSwitched, TProgressStep,
                 TBarcodeScanningSwitched, TModuleStateShown, TValueShown, TInstructionGiven,
                 TMessageShown, TTraceWritten, TQuestionAsked, TQuestionClosed, TBeeped,
                 TBarcodeScanned, TVerdictGiven, TJudgementAwaited, TNoted, TErrorRaised,
                 TErrorDialogShown, TObjectShown, TTraceLevelSet, TInputTyped, TPageTurned,
                 TInstrumentChanged, TInputGiven, TVisitProgressShown, TRunEnded>;

// The event a published value is: a display field, progress, the module's state...
TDisplayEvent ValueEvent(const std::string& Name, const TVariant& Value);

// The note that acknowledges a new trace level.
std::string TraceLevelNote(int Level);

// A run's length of clock time as the engineer reads it: "12.3 s".
std::string ClockSeconds(double Ms);

// The lines of the last screen: outcome, failed fields, duration and record.
std::vector<std::string> EndingLines(const TRunEnding& Ending);

// An error of the run as standard error shows it.
void WriteError(const std::string& Text);

// Where the run stands, as the status line says it.
enum class TRunStatus {
  Running,
  Passed,  // the check's verdict
  Failed,
  AwaitingJudgement,  // the check without a verdict of its own is over
  Judged,             // ... and a question after the judgement shows it was given
  EndedPassed,
  EndedNotPassed,
};

struct TShownField {
  std::string Text;
  bool Failed = false;
};

// What the run has shown so far, the same for either renderer.
struct TDisplayState {
  TRunTitle Title{""};
  const engine::TCatalogueEntry* Entry = nullptr;
  // The instrument's visible state; none: the check involves no part of it.
  std::function<std::string()> InstrumentView;
  std::map<int, TShownField> Fields;
  std::string Instruction;
  bool InstructionDone = false;  // the check gave its verdict, or the run ended
  std::deque<std::string> Messages;
  // Every level is kept, so that the engineer can lower the filter while running.
  std::deque<std::pair<int, std::string>> Traces;
  int MinTraceLevel = 0;
  std::optional<int> Progress;
  std::optional<engine::TQuestion> Prompt;
  std::string Input;
  TRunStatus Status = TRunStatus::Running;
  std::string Outcome;  // how the run ended, once it has
  std::vector<std::string> Ending;
  std::string VisitProgress;
  std::string ModuleState;
  std::string Scanned;
  std::vector<std::string> Object;
  int ObjectPage = 0;
  bool FilterTable = false;  // the object is a filter set the engineer may edit

  void Apply(const TDisplayEvent& Event);
  // "running", "PASSED", "ended; waiting for your judgement", "ENDED by the engineer" ...
  std::string StatusText() const;
  // Green once passed, red once the run ended otherwise.
  TLineStyle StatusStyle() const;
  // The check is over and the engineer judges it, or has.
  bool Judging() const;
  bool Ended() const;
  // The label of a display field (1-based) or of the module's state, as the
  // check's catalogue entry names it.
  std::string FieldLabel(int Field) const;
  std::string ModuleStateLabel() const;
};

// The output of a renderer is written under the display's lock, and so is the
// state it reads.
class IDisplayRenderer {
 public:
  virtual ~IDisplayRenderer() = default;
  // Shows an event the state has already taken in.
  virtual void Show(const TDisplayEvent& Event) = 0;
  // Shows now what waits to be shown, before the state changes for the ending.
  virtual void Flush() {}
};

}  // namespace solvane::host
