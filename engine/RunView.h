#pragma once

// What a front end shows of a running check: the terminal's panel or line
// output, later a browser. The engine calls it from the check's worker, the UI
// loop and the engineer's feed alike, so an implementation guards itself.

#include <string>
#include <vector>

#include "engine/Question.h"
#include "platform/jobs/Variant.h"

namespace solvane::engine {

class IRunView {
 public:
  virtual ~IRunView() = default;

  // A published value: display fields, progress, the module's state.
  virtual void Value(const std::string& Name, const TVariant& Value) = 0;
  virtual void Instruction(int Id, const std::string& Text) = 0;
  virtual void Message(const std::string& Text) = 0;
  virtual void Trace(int Level, const std::string& Text) = 0;
  // The open question.
  virtual void Prompt(const TQuestion& Question) = 0;
  virtual void ClearPrompt() = 0;
  virtual void Beep(int Frequency, int DurationMs) = 0;
  // A barcode the engineer scanned in scanning mode.
  virtual void Scanned(const std::string& Code) = 0;
  virtual void Verdict(bool Passed) = 0;
  // The check is over and waits for the engineer's judgement of what it showed.
  virtual void AwaitJudgement() {}
  // A note of the host's own (an end, a misfit answer, a filter table line).
  virtual void Note(const std::string& Text) = 0;
  // An error of the run itself (the check failed, its reset failed, the record
  // is lost): a terminal shows it on standard error as well.
  virtual void Error(const std::string& Text) { Note(Text); }
  virtual void ErrorDialog(const std::string& Text) = 0;
  virtual void JobState(int State) = 0;
  // A whole object the check handed to the screen, as lines.
  virtual void Object(const std::vector<std::string>& Lines) = 0;
  // A filter set the engineer may edit, as a table whose columns name the fields.
  virtual void Filters(const std::vector<std::string>& Table) { Object(Table); }
  // The engineer's hands changed the instrument: show it anew.
  virtual void Refresh() = 0;
  // What the engineer is typing at a front end's own prompt, shown as typed.
  virtual void Typing(const std::string& /*Input*/) {}
  // The engineer asks for traces of Level and above from now on.
  virtual void TraceLevel(int /*Level*/) {}
  // The engineer turns the page of an object too long for the screen.
  virtual void TurnPage() {}
};

}  // namespace solvane::engine
