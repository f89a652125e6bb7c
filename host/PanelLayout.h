#pragma once

// The live panel as lines that fit a terminal of a given size. The title, the
// current instruction, the display fields and the open question always stay on
// screen; progress, the check's object, messages and traces share what is left,
// newest last. Every line is folded or cut to the width.

#include <optional>
#include <string>
#include <vector>

namespace solvane::host {

struct TTerminalSize {
  int Columns = 80;
  int Rows = 24;
};

// How a line is shown; the renderer turns this into colours where they are wanted.
enum class TLineStyle { Normal, Bold, Failed, Passed };

struct TPanelLine {
  std::string Text;
  TLineStyle Style = TLineStyle::Normal;
  bool operator==(const TPanelLine&) const = default;
};

struct TPanelField {
  std::string Label;
  std::string Text;
  bool Failed = false;
};

// Everything the panel may show.
struct TPanelContent {
  std::string Title;
  std::vector<std::string> State;  // instrument, module state, scanned barcode
  std::string Instruction;
  std::vector<TPanelField> Fields;
  std::optional<int> Progress;
  std::vector<std::string> Object;
  std::vector<std::string> Messages;  // oldest first
  std::vector<std::string> Traces;    // oldest first, already filtered
  int TraceLevel = 0;
  std::string Status;
  TLineStyle StatusStyle = TLineStyle::Normal;
  std::vector<std::string> Ending;  // the lines of an ended run
  std::string Prompt;               // empty: no open question
  std::string Hint;                 // what else may be typed, under the question
  std::string Input;                // what the engineer is typing
};

// Lines of at most Size.Columns characters, at most Size.Rows of them; the
// last one is the input line when a question is open.
std::vector<TPanelLine> LayoutPanel(const TPanelContent& Content, TTerminalSize Size);

// Text folded to lines of at most Width characters (at blanks where it can).
std::vector<std::string> Fold(const std::string& Text, int Width);

// Text cut to Width characters, the cut marked.
std::string Cut(const std::string& Text, int Width);

}  // namespace solvane::host
