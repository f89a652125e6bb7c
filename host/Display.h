#pragma once

// What the engineer sees at the terminal: either a live panel redrawn in place
// (display fields, instruction, messages, progress, traces, prompt), or, when the
// output is not a terminal, one line per event.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/RunView.h"
#include "platform/jobs/Variant.h"

namespace solvane::host {

class TDisplay final : public engine::IRunView {
 public:
  TDisplay(std::ostream& Out, bool Panel, int MinTraceLevel, std::string Title,
           const engine::TCatalogueEntry* Entry);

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
  void ErrorDialog(const std::string& Text) override;
  void JobState(int State) override;
  // The instrument's visible state, shown on the panel and, without the panel,
  // as a line whenever it has changed.
  void SetInstrumentView(std::function<std::string()> View);
  // Shows the instrument anew after the engineer's hands changed it.
  void Refresh() override;
  // A whole object the check handed to the screen, as lines; the panel keeps the last.
  void Object(const std::vector<std::string>& Lines) override;

 private:
  struct TField {
    std::string Text;
    bool Failed = false;
  };
  void Redraw();
  void Line(const std::string& Text);
  std::string FieldLabel(int Field) const;

  std::mutex FMutex;
  std::ostream& FOut;
  bool FPanel;
  int FMinTraceLevel;
  std::string FTitle;
  const engine::TCatalogueEntry* FEntry;
  std::map<int, TField> FFields;
  std::string FInstruction;
  std::deque<std::string> FMessages;
  std::deque<std::string> FTraces;
  std::optional<int> FProgress;
  std::string FPrompt;
  std::string FStatus = "running";
  std::string FModuleState;
  std::string FScanned;
  std::function<std::string()> FInstrumentView;
  std::string FShownInstrument;
  std::vector<std::string> FObject;
};

}  // namespace solvane::host
