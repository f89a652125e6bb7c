#pragma once

// What the engineer sees at the terminal: either a live panel on the terminal's
// alternate screen, fitted to its size and redrawn in place, or one line per
// event. The panel's last screen stays on the normal screen when the run ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Outcome.h"
#include "engine/RunView.h"
#include "host/PanelLayout.h"
#include "platform/jobs/TerminalText.h"
#include "platform/jobs/Variant.h"

namespace solvane::host {

// How a run ended, as its last screen shows it.
struct TRunEnding {
  engine::TRunOutcome Outcome;
  std::string Record;  // where the record went; empty: none was kept
};

// The size of the terminal on standard output (80x24 when it cannot be told).
TTerminalSize StdoutTerminalSize();

// The hand actions that fit a check, as the engineer writes them ("zscrew:N"):
// those working on an instrument part its catalogue entry names. None without
// an entry.
std::vector<std::string> HandActionsFor(const engine::TCatalogueEntry* Entry);

// Whether the terminal shows the alternate screen for a panel. It outlives the
// displays of a session, so that a program leaving at once (a second interrupt
// that does not wait for the reset) gives the engineer the normal screen back.
class TScreenSwitch {
 public:
  void Enter(std::ostream& Out);
  // True when it was on.
  bool Leave(std::ostream& Out);
  // Leaves at once, written straight to standard output: for a program that
  // ends without unwinding.
  void LeaveNow();

 private:
  std::atomic<bool> FOn{false};
};

// Brings the terminal from the lines it shows to new ones: only the lines that
// changed are written (each addressed and erased to its end); the screen is
// cleared only for the first picture and when the terminal changed its size.
class TScreenPainter {
 public:
  explicit TScreenPainter(bool Colour) : FColour(Colour) {}
  // The bytes that show Lines, the cursor left at the end of the last; empty
  // when nothing changed.
  std::string Paint(const std::vector<TPanelLine>& Lines, TTerminalSize Size);
  // A line as it is written, coloured where colours are wanted.
  std::string Styled(const TPanelLine& Line) const;

 private:
  bool FColour;
  std::optional<TTerminalSize> FSize;
  std::vector<TPanelLine> FShown;
};

using TSizeSource = std::function<TTerminalSize()>;

struct TDisplaySettings {
  bool Panel = false;  // the live panel; otherwise one line per event
  int MinTraceLevel = 0;
  // Lines repeat each input the engineer gave ("> next"), where the terminal
  // does not show it already.
  bool EchoInputs = false;
  TSizeSource Size = StdoutTerminalSize;
  // The panel is drawn at most once in this time; what changes meanwhile is
  // drawn when it has passed.
  std::chrono::milliseconds RedrawInterval{100};
  // The session's alternate screen; none: the display keeps its own.
  TScreenSwitch* Screen = nullptr;
};

class TDisplay final : public engine::IRunView {
 public:
  TDisplay(std::ostream& Out, std::string Title, const engine::TCatalogueEntry* Entry,
           TDisplaySettings Settings);
  // Leaves the alternate screen, whatever ended the run.
  ~TDisplay() override;
  TDisplay(const TDisplay&) = delete;
  TDisplay& operator=(const TDisplay&) = delete;

  void Value(const std::string& Name, const TVariant& Value) override;
  void Instruction(int Id, const std::string& Text) override;
  void Message(const std::string& Text) override;
  void Trace(int Level, const std::string& Text) override;
  void Prompt(const engine::TQuestion& Question) override;
  void ClearPrompt() override;
  void Beep(int Frequency, int DurationMs) override;
  // A barcode the engineer scanned in the host's scanning mode.
  void Scanned(const std::string& Code) override;
  void Verdict(bool Passed) override;
  void AwaitJudgement() override;
  void Note(const std::string& Text) override;
  // Shown as a note and written to standard error as well (once the panel has
  // given the normal screen back).
  void Error(const std::string& Text) override;
  void ErrorDialog(const std::string& Text) override;
  void JobState(int State) override;
  // The instrument's visible state, shown on the panel and, without the panel,
  // as a line whenever it has changed.
  void SetInstrumentView(std::function<std::string()> View);
  // Shows the instrument anew after the engineer's hands changed it, and the
  // panel anew after the terminal changed its size.
  void Refresh() override;
  // A whole object the check handed to the screen, as lines; the panel keeps the last.
  void Object(const std::vector<std::string>& Lines) override;
  // The table of a filter set; the prompt then offers its edits.
  void Filters(const std::vector<std::string>& Table) override;
  void Typing(const std::string& Input) override;
  void TraceLevel(int Level) override;
  void TurnPage() override;
  // An input the engineer gave (an answer, a wait, an end), as the record has it.
  void Given(const std::string& Token);
  // Called once when the output can no longer be written (a closed pipe, a
  // dropped session), outside the display's lock.
  void OnOutputLost(std::function<void()> Lost);
  // The last screen: outcome, failed fields, duration and record; no question
  // stays open. The panel leaves it on the normal screen.
  void Ending(const TRunEnding& Ending);
  // Where the check stands in a visit: "check 3 of 29; so far 2 PASSED".
  void SetVisitProgress(const std::string& Progress);

 private:
  class TDrawing;
  struct TField {
    std::string Text;
    bool Failed = false;
  };
  // The panel is drawn now, or once the redraw interval has passed.
  void Changed();
  void Draw();
  // Draws what changed within the redraw interval once it has passed.
  void Pace(std::stop_token Stop);
  // Gives the normal screen back and writes the errors held meanwhile.
  void LeaveScreen();
  void Line(const std::string& Text);
  void InstrumentLine();
  // A line for Key, unless the line last written for it said the same.
  void LineOnChange(const std::string& Key, const std::string& Text);
  void ProgressLine(int Step);
  void AddMessage(std::string Text);
  // Reports lost output once; call without holding the lock.
  void CheckOutput();
  std::string FieldLabel(int Field) const;
  std::string ModuleStateLabel() const;
  void SetInstruction(TPanelContent& C) const;
  std::string Hint() const;
  TPanelContent Content() const;
  std::vector<std::string> EndingLines(const TRunEnding& Ending) const;

  std::mutex FMutex;
  std::ostream& FOut;
  bool FPanel;
  bool FEcho;
  int FMinTraceLevel;
  std::string FTitle;
  const engine::TCatalogueEntry* FEntry;
  TSizeSource FSize;
  std::chrono::milliseconds FInterval;
  TScreenSwitch FOwnScreen;
  TScreenSwitch& FScreen;
  TScreenPainter FPainter;
  std::chrono::steady_clock::time_point FLastDraw;
  bool FPending = false;  // a change not drawn yet
  bool FEnded = false;    // the last screen is out: the panel draws no more
  std::vector<std::string> FHeldErrors;
  std::condition_variable_any FWake;
  std::map<int, TField> FFields;
  std::string FInstruction;
  bool FInstructionDone = false;  // the check gave its verdict, or the run ended
  std::deque<std::string> FMessages;
  std::deque<std::pair<int, std::string>> FTraces;
  std::optional<int> FProgress;
  std::optional<int> FShownProgress;
  std::map<std::string, std::string> FShownLines;
  std::string FLastLine;  // the last line written without the panel
  std::optional<engine::TQuestion> FPrompt;
  std::string FInput;
  std::string FStatus = "running";
  bool FStatusOpen = true;  // no verdict and no outcome yet
  bool FStatusPassed = false;
  std::string FVisitProgress;
  std::vector<std::string> FEnding;
  std::string FModuleState;
  std::string FScanned;
  std::function<std::string()> FInstrumentView;
  std::string FShownInstrument;
  std::vector<std::string> FObject;
  int FObjectPage = 0;
  bool FFilterTable = false;  // the object is a filter set the engineer may edit
  std::function<void()> FOutputLost;
  bool FLostReported = false;
  std::jthread FPacer;  // last: it stops before what it draws goes
};

}  // namespace solvane::host
