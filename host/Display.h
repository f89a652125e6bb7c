#pragma once

// What the engineer sees at the terminal: the view the engine talks to. Each
// call becomes a typed event (host/DisplayEvents.h) the run's display state
// takes in, then shown by one of two renderers: a live panel on the terminal's
// alternate screen, fitted to its size and redrawn in place
// (host/PanelRenderer.h), or one line per event (host/LineRenderer.h).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/RunView.h"
#include "host/DisplayEvents.h"
#include "host/PanelLayout.h"
#include "host/PanelRenderer.h"
#include "platform/jobs/TerminalText.h"
#include "platform/jobs/Variant.h"

namespace solvane::host {

// The size of the terminal on standard output (80x24 when it cannot be told).
TTerminalSize StdoutTerminalSize();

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
  TDisplay(std::ostream& Out, TRunTitle Title, const engine::TCatalogueEntry* Entry,
           TDisplaySettings Settings);
  // The panel leaves the alternate screen, whatever ended the run.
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
  // Takes Event into the state and shows it; call with the lock held.
  void Take(const TDisplayEvent& Event);
  // Takes Event under the lock, then reports lost output.
  void Show(const TDisplayEvent& Event);
  // A whole object handed to the screen: the one place the view's lines of it
  // become what the state keeps.
  void ShowObject(const std::vector<std::string>& Lines, bool Filters);
  // Reports lost output once; call without holding the lock.
  void CheckOutput();

  std::mutex FMutex;
  std::ostream& FOut;
  TDisplayState FState;
  std::function<void()> FOutputLost;
  bool FLostReported = false;
  TScreenSwitch FOwnScreen;                     // where the session lends the display none
  std::unique_ptr<IDisplayRenderer> FRenderer;  // last: it goes before what it shows
};

}  // namespace solvane::host
