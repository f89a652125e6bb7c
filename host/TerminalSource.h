#pragma once

// The engineer at the terminal: one input a line. In scanning mode a line that
// is no input is a scanned barcode; otherwise the engineer gets a note and types
// again. With the live panel the host edits the line itself, so that what is
// being typed survives a redraw.

#include <termios.h>

#include <optional>
#include <string>

#include "engine/EngineerSource.h"
#include "platform/jobs/FileDescriptor.h"

namespace solvane::host {

// Builds the typed line from the terminal's bytes: backspace and Ctrl-U edit
// it, cursor keys and other escape sequences and control characters are
// dropped, Enter completes it, Ctrl-D on an empty line ends the input.
class TLineEditor {
 public:
  enum class TResult { Typing, Line, EndOfInput };
  TResult Feed(char C);
  // The line so far; after TResult::Line the completed line, until the next Feed.
  const std::string& Text() const { return FText; }

 private:
  enum class TEscape { None, Start, Sequence };
  std::string FText;
  bool FDone = false;
  TEscape FEscape = TEscape::None;
};

// The inputs the terminal answers itself, as the panel's hint lists them.
inline constexpr const char* TerminalInputs = "trace:N, page, help";
// Turns the page of a table too long for the panel.
inline constexpr const char* PageInput = "page";

class TTerminalSource final : public engine::IEngineerSource {
 public:
  // EditLine: the host edits the line (the panel redraws it); otherwise the
  // terminal's own line editing applies.
  explicit TTerminalSource(bool EditLine = false);
  ~TTerminalSource() override;
  TTerminalSource(const TTerminalSource&) = delete;
  TTerminalSource& operator=(const TTerminalSource&) = delete;

  void Begin() override;
  std::optional<engine::TAnswer> Next(const engine::TSourceContext& Context) override;
  void Wake() override;
  bool Scripted() const override { return false; }
  std::string ExhaustedReason() const override { return "end of input"; }

 private:
  // The next line, or none at end of input or when woken.
  std::optional<std::string> ReadLine(engine::IRunView& View);
  // Lines the terminal answers itself (help, trace level): true when handled.
  bool Local(const std::string& Line, engine::IRunView& View);

  // A pipe whose reading end wakes a wait for the next line.
  TFileDescriptor FWakeRead;
  TFileDescriptor FWakeWrite;
  std::optional<termios> FSaved;  // the terminal's mode before the host edited lines
};

}  // namespace solvane::host
