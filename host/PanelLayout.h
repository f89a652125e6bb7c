#pragma once

// The live panel as lines that fit a terminal of a given size. The title, the
// current instruction, the display fields and the open question always stay on
// screen; the check's object takes what is left first (a page at a time when it
// does not fit), then progress, messages and traces share the rest, newest last,
// each message and trace whole where it fits. Every line is folded or cut to the
// width. Also the text fitting the help and the plain lines use.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace solvane::host {

struct TTerminalSize {
  int Columns = 80;
  int Rows = 24;
  bool operator==(const TTerminalSize&) const = default;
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
  // Named after the title where the line has room for them: "(CLASS, #N)";
  // else the number alone, the class being in the record.
  std::string ClassName;
  std::optional<int> Number;
  std::vector<std::string> State;                // instrument, module state, scanned barcode
  std::string InstructionLabel = "Instruction";  // "Done" after the verdict, "Purpose" before any
  std::string Instruction;
  std::vector<TPanelField> Fields;
  std::optional<int> Progress;
  std::vector<std::string> Object;
  int ObjectPage = 0;                 // which page of the object shows when it does not fit
  std::vector<std::string> Messages;  // oldest first
  std::vector<std::string> Traces;    // oldest first, already filtered
  int TraceLevel = 0;
  std::string Status;
  TLineStyle StatusStyle = TLineStyle::Normal;
  std::vector<std::string> Ending;  // the lines of an ended run
  std::string Prompt;               // empty: no open question
  std::string Hint;                 // what may be typed (besides the answers the question names)
  std::string Input;                // what the engineer is typing
};

// Lines of at most Size.Columns characters, at most Size.Rows of them; the
// last one is the input line while the run is not ended.
std::vector<TPanelLine> LayoutPanel(const TPanelContent& Content, TTerminalSize Size);

// The panel's title line: "TITLE  (CLASS, #N)" where Width has room for it,
// else "TITLE  (#N)", cut to Width when even that is too long.
std::string TitleLine(const std::string& Title, const std::string& ClassName,
                      std::optional<int> Number, int Width);

// One page of an object too long for its room: the header of the table its
// rows belong to, when the page does not begin with it, then lines [First, End).
struct TObjectPage {
  std::optional<std::size_t> Header;
  std::size_t First = 0;
  std::size_t End = 0;
  bool operator==(const TObjectPage&) const = default;
};

// The object's lines in pages of at most Rows lines each. No row shows without
// its table's header: a table's header (a line of names over a line with a
// number, or the object's first line) is repeated at the top of a page its
// rows go on to, a table that fits a page whole begins a page of its own
// rather than being split, and no page ends with a header. Fewer than two
// rows: no page can show a row with its header, and there is none.
std::vector<TObjectPage> PageObject(const std::vector<std::string>& Lines, int Rows);

// The columns Text takes on the terminal (UTF-8 continuation bytes take none).
int TextColumns(const std::string& Text);

// Text folded to lines of at most Width characters: at blanks where it can, else
// (a path, a list without blanks, or a blank that would leave the line less
// than half full) after a '/' or a ','; mid-word only when none of them is
// in reach.
std::vector<std::string> Fold(const std::string& Text, int Width);

// Text folded to Width; the lines after the first are indented by Indent blanks.
std::vector<std::string> FoldHanging(const std::string& Text, int Width, int Indent);

// A line of the last screen folded to Width, going on two columns further in
// than its text begins ("   record: run-…/" and "     01-….jsonl" below).
std::vector<std::string> FoldGoingOnUnder(const std::string& Line, int Width);

// Text of several lines, each folded at blanks to Width. A line that must be
// folded goes on under the column where its description begins (after a run of
// two blanks, as in "  --seed N    Seed of ..."), else under its own indent.
std::string WrapColumns(const std::string& Text, int Width);

// Text cut to Width characters, the cut marked.
std::string Cut(const std::string& Text, int Width);

// Text on one line: its lines joined with " / ", cut to Width.
std::string OneLine(const std::string& Text, int Width);

}  // namespace solvane::host
