#pragma once

// What the engineer sees at the terminal: either a live panel redrawn in place
// (display fields, instruction, messages, progress, traces, prompt), fitted to
// the terminal's size, or, when the output is not a terminal, one line per event.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Outcome.h"
#include "engine/RunView.h"
#include "host/PanelLayout.h"
#include "platform/jobs/Variant.h"

namespace solvane::host {

// How a run ended, as its last screen shows it.
struct TRunEnding {
  engine::TRunOutcome Outcome;
  std::string Record;  // where the record went; empty: none was kept
};

// The size of the terminal on standard output (80x24 when it cannot be told).
TTerminalSize StdoutTerminalSize();

// Text made safe for the screen: control characters and escape sequences from
// the check's texts never reach the terminal as commands.
std::string Printable(const std::string& Text);

class TDisplay final : public engine::IRunView {
 public:
  using TSizeSource = std::function<TTerminalSize()>;

  TDisplay(std::ostream& Out, bool Panel, int MinTraceLevel, std::string Title,
           const engine::TCatalogueEntry* Entry, TSizeSource Size = StdoutTerminalSize);

  void Value(const std::string& Name, const TVariant& Value) override;
  void Instruction(int Id, const std::string& Text) override;
  void Message(const std::string& Text) override;
  void Trace(int Level, const std::string& Text) override;
  void Prompt(const std::string& Question) override;
  void ClearPrompt() override;
  void Beep(int Frequency, int DurationMs) override;
  // A barcode the engineer scanned in the host's scanning mode.
  void Scanned(const std::string& Code) override;
  void Verdict(bool Passed) override;
  void Note(const std::string& Text) override;
  // Shown as a note and written to standard error as well.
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
  void Typing(const std::string& Input) override;
  void TraceLevel(int Level) override;
  // Called once when the output can no longer be written (a closed pipe, a
  // dropped session), outside the display's lock.
  void OnOutputLost(std::function<void()> Lost);
  // The last screen: outcome, failed fields, duration and record; no question stays open.
  void Ending(const TRunEnding& Ending);
  // Where the check stands in a visit: "check 3 of 29; so far 2 PASSED".
  void SetVisitProgress(const std::string& Progress);

 private:
  class TDrawing;
  struct TField {
    std::string Text;
    bool Failed = false;
  };
  void Redraw();
  void Line(const std::string& Text);
  // Reports lost output once; call without holding the lock.
  void CheckOutput();
  std::string FieldLabel(int Field) const;
  TPanelContent Content() const;
  std::vector<std::string> EndingLines(const TRunEnding& Ending) const;

  std::mutex FMutex;
  std::ostream& FOut;
  bool FPanel;
  bool FColour;
  int FMinTraceLevel;
  std::string FTitle;
  const engine::TCatalogueEntry* FEntry;
  TSizeSource FSize;
  std::map<int, TField> FFields;
  std::string FInstruction;
  std::deque<std::string> FMessages;
  std::deque<std::pair<int, std::string>> FTraces;
  std::optional<int> FProgress;
  std::string FPrompt;
  std::string FInput;
  std::string FStatus = "running";
  bool FStatusPassed = false;
  std::string FVisitProgress;
  std::vector<std::string> FEnding;
  std::string FModuleState;
  std::string FScanned;
  std::function<std::string()> FInstrumentView;
  std::string FShownInstrument;
  std::vector<std::string> FObject;
  std::function<void()> FOutputLost;
  bool FLostReported = false;
};

}  // namespace solvane::host
