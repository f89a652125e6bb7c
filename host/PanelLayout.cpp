#include "host/PanelLayout.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <numeric>

namespace solvane::host {

namespace {

// UTF-8 continuation bytes take no column of their own.
bool Continues(char C) {
  return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

// The byte offset after the first Width columns of Text.
std::size_t ColumnOffset(const std::string& Text, int Width) {
  std::size_t I = 0;
  for (int Column = 0; I < Text.size(); ++I) {
    if (!Continues(Text[I]) && Column++ == Width) {
      break;
    }
  }
  return I;
}

// Where a line too long for Width breaks (the blank there is dropped): at the
// last blank that leaves the line at least half full, else after the last '/'
// or ',' in reach when that comes later, else at any blank, else mid-word.
std::size_t BreakAt(const std::string& Line, int Width) {
  const std::size_t Limit = ColumnOffset(Line, Width);
  const auto Blank = Line.rfind(' ', Limit);
  const bool AtBlank = Blank != std::string::npos && Blank > 0;
  if (AtBlank && TextColumns(Line.substr(0, Blank)) * 2 >= Width) {
    return Blank;
  }
  const auto Mark = Line.find_last_of("/,", Limit - 1);
  if (Mark != std::string::npos && (!AtBlank || Mark + 1 > Blank)) {
    return Mark + 1;
  }
  return AtBlank ? Blank : Limit;
}

std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> Out;
  for (std::size_t At = Line.find_first_not_of(' '); At != std::string::npos;) {
    const auto End = std::min(Line.find(' ', At), Line.size());
    Out.push_back(Line.substr(At, End - At));
    At = Line.find_first_not_of(' ', End);
  }
  return Out;
}

bool IsNumber(const std::string& Word) {
  const auto Digits = Word.find_first_not_of("+-");
  return Digits != std::string::npos && Digits < 2 &&
         Word.find_first_not_of("0123456789.", Digits) == std::string::npos &&
         std::isdigit(static_cast<unsigned char>(Word[Digits])) != 0;
}

// A table's row: a name, then numbers only ("ex3  560  20  1").
bool IsRow(const std::vector<std::string>& W) {
  return W.size() >= 2 && std::all_of(W.begin() + 1, W.end(), IsNumber);
}

// The object's first line names it; a later line of names standing over a row
// with no more columns heads a table of its own.
bool IsHeader(const std::vector<std::string>& Lines, std::size_t I) {
  if (I == 0) {
    return true;
  }
  if (I + 1 >= Lines.size()) {
    return false;
  }
  const auto Names = Words(Lines[I]);
  const auto Next = Words(Lines[I + 1]);
  return Names.size() >= 2 && std::none_of(Names.begin(), Names.end(), IsNumber) && IsRow(Next) &&
         Next.size() <= Names.size();
}

// The header each line goes under: a table's header heads the rows right
// below it; a first line that heads no table names every line up to the next
// header. Lines after a table's rows (a set's values by name) and the headers
// themselves go under none.
std::vector<std::optional<std::size_t>> HeaderOfEach(const std::vector<std::string>& Lines) {
  std::vector<std::optional<std::size_t>> Owner(Lines.size());
  std::optional<std::size_t> Current;
  bool RowsOnly = false;
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const bool Row = IsRow(Words(Lines[I]));
    if (IsHeader(Lines, I)) {
      Current = I;
      RowsOnly = I + 1 < Lines.size() && IsRow(Words(Lines[I + 1]));
      continue;
    }
    if (RowsOnly && !Row) {
      Current.reset();
    }
    Owner[I] = Current;
  }
  return Owner;
}

// A line that goes on beyond what is shown, marked at its end.
std::string Truncated(const std::string& Line, int Width) {
  return TextColumns(Line) < Width ? Line + "~"
                                   : Line.substr(0, ColumnOffset(Line, Width - 1)) + "~";
}

// A section of the space left: its items (a message, a trace), each folded to
// lines, newest last; the object shows its first lines instead, a page at a time
// when it does not fit, and is served first.
struct TSection {
  std::string Header;
  std::vector<std::vector<std::string>> Items;
  bool NewestLast = true;
  int Given = 0;
  int Page = 0;
  bool Turns = true;  // the engineer may still turn the page
};

// Lines a section keeps for itself however little room there is: its header and
// its newest line.
constexpr int LeastShare = 2;

std::vector<std::vector<std::string>> FoldItems(const std::vector<std::string>& Texts,
                                                const std::string& Indent, int Width) {
  std::vector<std::vector<std::string>> Items;
  for (const auto& Text : Texts) {
    auto& Item = Items.emplace_back();
    for (auto& Line : Fold(Text, Width - TextColumns(Indent))) {
      Item.push_back(Indent + Line);
    }
  }
  return Items;
}

int LineCount(const TSection& S) {
  return std::accumulate(S.Items.begin(), S.Items.end(), 0, [](int Sum, const auto& Item) {
    return Sum + static_cast<int>(Item.size());
  });
}

// What a section would take: its lines and a header.
int Wanted(const TSection& S) {
  const int Lines = LineCount(S);
  return Lines == 0 ? 0 : Lines + (S.Header.empty() ? 0 : 1);
}

// Shares Rows among the sections: the object first (leaving the others their
// least share), then the smallest wishes first.
void Share(std::vector<TSection>& Sections, int Rows) {
  std::vector<TSection*> Order;
  for (auto& S : Sections) {
    if (Wanted(S) > 0 && S.NewestLast) {
      Order.push_back(&S);
    }
  }
  for (auto& S : Sections) {
    if (!S.NewestLast) {
      const int Reserve = LeastShare * static_cast<int>(Order.size());
      S.Given = std::clamp(std::min(Wanted(S), Rows - Reserve), 0, Rows);
      Rows -= S.Given;
    }
  }
  std::sort(Order.begin(), Order.end(),
            [](const TSection* A, const TSection* B) { return Wanted(*A) < Wanted(*B); });
  for (std::size_t I = 0; I < Order.size(); ++I) {
    const int Fair = Rows / static_cast<int>(Order.size() - I);
    Order[I]->Given = std::min(Wanted(*Order[I]), Fair);
    Rows -= Order[I]->Given;
  }
}

// The newest items that fit Room, whole; an item that does not fit shows its
// beginning, marked, and older ones give way. Oldest first.
std::vector<std::string> Newest(const TSection& S, int Room, int Width) {
  std::vector<std::vector<std::string>> Shown;
  for (auto It = S.Items.rbegin(); It != S.Items.rend() && Room > 0; ++It) {
    const int Size = static_cast<int>(It->size());
    if (Size <= Room) {
      Shown.push_back(*It);
      Room -= Size;
      continue;
    }
    std::vector<std::string> Start(It->begin(), It->begin() + Room);
    Start.back() = Truncated(Start.back(), Width);
    Shown.push_back(std::move(Start));
    Room = 0;
  }
  std::vector<std::string> Lines;
  for (auto It = Shown.rbegin(); It != Shown.rend(); ++It) {
    Lines.insert(Lines.end(), It->begin(), It->end());
  }
  return Lines;
}

// The object's lines, whole where they fit; else the page asked for, and a line
// that says which lines show and, while the run goes on, how to turn the page.
void EmitPage(const TSection& S, int Width, std::vector<TPanelLine>& Out) {
  std::vector<std::string> Lines;
  for (const auto& Item : S.Items) {
    Lines.insert(Lines.end(), Item.begin(), Item.end());
  }
  const std::string Total = std::to_string(Lines.size());
  if (static_cast<int>(Lines.size()) <= S.Given) {
    for (auto& Line : Lines) {
      Out.push_back({std::move(Line), TLineStyle::Normal});
    }
    return;
  }
  const auto Pages = PageObject(Lines, S.Given - 1);
  if (Pages.empty()) {
    Out.push_back({OneLine("  (" + Total + " lines; too few rows here to show them)", Width),
                   TLineStyle::Bold});
    return;
  }
  const std::size_t Index = static_cast<std::size_t>(S.Page) % Pages.size();
  const TObjectPage& Page = Pages[Index];
  if (Page.Header) {
    Out.push_back({Lines[*Page.Header], TLineStyle::Normal});
  }
  for (std::size_t I = Page.First; I < Page.End; ++I) {
    Out.push_back({Lines[I], TLineStyle::Normal});
  }
  std::string Turn;
  if (S.Turns) {
    Turn = Index + 1 < Pages.size() ? "; type page for more" : "; type page for the first lines";
  }
  Out.push_back({OneLine("  (lines " + std::to_string(Page.First + 1) + "-" +
                             std::to_string(Page.End) + " of " + Total + Turn + ")",
                         Width),
                 TLineStyle::Bold});
}

void Emit(const TSection& S, int Width, std::vector<TPanelLine>& Out) {
  int Room = S.Given;
  if (Room <= 0) {
    return;
  }
  if (!S.NewestLast) {
    EmitPage(S, Width, Out);
    return;
  }
  if (!S.Header.empty() && Room == 1) {
    // No room for a header: the newest item's beginning, named by it.
    const auto& Newest = S.Items.back().front();
    const auto Text = Newest.find_first_not_of(' ');
    Out.push_back({OneLine(S.Header + " " + Newest.substr(std::min(Text, Newest.size())), Width),
                   TLineStyle::Normal});
    return;
  }
  if (!S.Header.empty()) {
    Out.push_back({S.Header, TLineStyle::Bold});
    --Room;
  }
  for (auto& Line : Newest(S, Room, Width)) {
    Out.push_back({std::move(Line), TLineStyle::Normal});
  }
}

// The column the values stand in: after the widest label where that is wider
// than the usual, as far as half the width allows; a narrow terminal keeps the
// value after its label.
int LabelColumn(const std::vector<TPanelField>& Fields, int Width) {
  int Widest = 28;  // the usual labels' column, the same from check to check
  for (const auto& F : Fields) {
    Widest = std::max(Widest, TextColumns(F.Label));
  }
  return std::min(Widest, Width / 2);
}

// A field's label, folded within its column when it is wider, the value on
// its last line.
std::vector<std::string> FieldLines(const TPanelField& F, int Column, int Width) {
  constexpr int Margin = 2;
  const std::string Value = F.Text + (F.Failed ? "  FAILED" : "");
  std::vector<std::string> Label = {F.Label};
  if (TextColumns(F.Label) > Column && Column >= Margin * 4) {
    Label = Fold(F.Label, Column);
  }
  std::vector<std::string> Lines;
  for (auto& L : Label) {
    Lines.push_back(std::string(Margin, ' ') + L);
  }
  std::string& Last = Lines.back();
  const int Pad = Column - TextColumns(Label.back());
  if (Pad > 0 && Margin + Column + 1 + TextColumns(Value) <= Width) {
    Last += std::string(static_cast<std::size_t>(Pad), ' ');
  }
  Last += " " + Value;
  return Lines;
}

// The blocks that always stay, each cut down in turn when the terminal is too low.
struct TFixed {
  std::vector<TPanelLine> Top;          // title
  std::vector<TPanelLine> Instruction;  // folded
  std::vector<TPanelLine> Fields;
  std::vector<TPanelLine> State;   // dropped first
  std::vector<TPanelLine> Hint;    // with it
  std::vector<TPanelLine> Status;  // dropped next
  std::vector<TPanelLine> Bottom;  // the question (or the ending) and the input line

  int Size() const {
    return static_cast<int>(Top.size() + Instruction.size() + Fields.size() + State.size() +
                            Hint.size() + Status.size() + Bottom.size());
  }
  // Drops lines until Rows hold them all.
  void FitInto(int Rows) {
    const auto Trim = [&](std::vector<TPanelLine>& Block, std::size_t Keep, bool FromFront) {
      while (Size() > Rows && Block.size() > Keep) {
        FromFront ? static_cast<void>(Block.erase(Block.begin())) : Block.pop_back();
      }
    };
    Trim(Hint, 0, false);
    Trim(State, 0, false);
    Trim(Status, 0, false);
    Trim(Instruction, 2, false);
    Trim(Fields, 0, false);
    Trim(Bottom, 2, true);  // the question's last line and the input line stay
    Trim(Instruction, 1, false);
    Trim(Top, 0, false);
    Trim(Bottom, 1, true);
    Trim(Instruction, 0, false);
  }
};

void AddFolded(std::vector<TPanelLine>& Block, std::vector<std::string> Lines, TLineStyle Style) {
  for (auto& L : Lines) {
    Block.push_back({std::move(L), Style});
  }
}

TFixed FixedBlocks(const TPanelContent& C, int Width) {
  TFixed F;
  F.Top.push_back({TitleLine(C.Title, C.ClassName, C.Number, Width), TLineStyle::Bold});
  for (const auto& S : C.State) {
    F.State.push_back({OneLine(S, Width), TLineStyle::Normal});
  }
  AddFolded(F.Instruction,
            Fold(C.InstructionLabel + ": " + (C.Instruction.empty() ? "-" : C.Instruction), Width),
            TLineStyle::Normal);
  const int Column = LabelColumn(C.Fields, Width);
  for (const auto& Field : C.Fields) {
    for (const auto& L : FieldLines(Field, Column, Width)) {
      F.Fields.push_back(
          {OneLine(L, Width), Field.Failed ? TLineStyle::Failed : TLineStyle::Normal});
    }
  }
  if (!C.Ending.empty()) {
    for (const auto& E : C.Ending) {
      AddFolded(F.Bottom, FoldGoingOnUnder(E, Width), C.StatusStyle);
    }
    return F;
  }
  F.Status.push_back({OneLine("Status: " + C.Status, Width), C.StatusStyle});
  if (!C.Prompt.empty()) {
    AddFolded(F.Bottom, Fold("? " + C.Prompt, Width), TLineStyle::Bold);
  }
  if (!C.Hint.empty()) {
    constexpr int HintIndent = 4;
    AddFolded(F.Hint, FoldHanging(C.Hint, Width, HintIndent), TLineStyle::Normal);
  }
  // The input line shows the end of what is typed when it is longer than the line.
  const std::string Input = "> " + C.Input;
  const int Over = TextColumns(Input) - Width;
  F.Bottom.push_back(
      {Over > 0 ? Input.substr(ColumnOffset(Input, Over)) : Input, TLineStyle::Normal});
  return F;
}

std::vector<TSection> Sections(const TPanelContent& C, int Width) {
  std::vector<TSection> Rest(4);
  if (C.Progress && C.Ending.empty()) {
    const int Filled = std::clamp(*C.Progress, 0, 100) / 5;
    Rest[0].Items.push_back(
        {OneLine("  Progress [" + std::string(static_cast<std::size_t>(Filled), '#') +
                     std::string(static_cast<std::size_t>(20 - Filled), '.') + "] " +
                     std::to_string(*C.Progress) + " %",
                 Width)});
  }
  for (const auto& L : C.Object) {
    Rest[1].Items.push_back({OneLine("  " + L, Width)});
  }
  Rest[1].NewestLast = false;
  Rest[1].Page = C.ObjectPage;
  Rest[1].Turns = C.Ending.empty();
  Rest[2] = {"Messages:", FoldItems(C.Messages, "  ", Width)};
  Rest[3] = {
      OneLine("Trace (level " + std::to_string(C.TraceLevel) + " and up; trace:N to change):",
              Width),
      FoldItems(C.Traces, "  ", Width)};
  return Rest;
}

}  // namespace

int TextColumns(const std::string& Text) {
  return static_cast<int>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return !Continues(C); }));
}

std::vector<std::string> Fold(const std::string& Text, int Width) {
  Width = std::max(Width, 1);
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (true) {
    const auto NewLine = Text.find('\n', Start);
    std::string Rest =
        Text.substr(Start, NewLine == std::string::npos ? std::string::npos : NewLine - Start);
    while (TextColumns(Rest) > Width) {
      const std::size_t Break = BreakAt(Rest, Width);
      Lines.push_back(Rest.substr(0, Break));
      Rest = Rest.substr(Break < Rest.size() && Rest[Break] == ' ' ? Break + 1 : Break);
    }
    Lines.push_back(Rest);
    if (NewLine == std::string::npos) {
      return Lines;
    }
    Start = NewLine + 1;
  }
}

std::vector<std::string> FoldHanging(const std::string& Text, int Width, int Indent) {
  Indent = std::clamp(Indent, 0, std::max(Width - 1, 0));
  std::vector<std::string> Lines = {Fold(Text, Width).front()};
  std::size_t Used = Lines.front().size();
  while (Used < Text.size() && (Text[Used] == ' ' || Text[Used] == '\n')) {
    ++Used;
  }
  if (Used < Text.size()) {
    const std::string Margin(static_cast<std::size_t>(Indent), ' ');
    for (const auto& L : Fold(Text.substr(Used), Width - Indent)) {
      Lines.push_back(Margin + L);
    }
  }
  return Lines;
}

std::vector<std::string> FoldGoingOnUnder(const std::string& Line, int Width) {
  constexpr int Further = 2;
  const auto Text = static_cast<int>(std::min(Line.find_first_not_of(' '), Line.size()));
  return FoldHanging(Line, Width, Text + Further);
}

std::string WrapColumns(const std::string& Text, int Width) {
  std::string Out;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    auto End = Text.find('\n', Start);
    End = End == std::string::npos ? Text.size() : End;
    const std::string Line = Text.substr(Start, End - Start);
    const auto Lead = std::min(Line.find_first_not_of(' '), Line.size());
    std::size_t Indent = Lead;
    if (const auto Gap = Line.find("  ", Lead); Gap != std::string::npos) {
      const auto Description = Line.find_first_not_of(' ', Gap);
      if (Description != std::string::npos && static_cast<int>(Description) <= Width / 2) {
        Indent = Description;
      }
    }
    for (const auto& L : FoldHanging(Line, Width, static_cast<int>(Indent))) {
      Out += L + "\n";
    }
    Start = End + 1;
  }
  return Out;
}

std::string Cut(const std::string& Text, int Width) {
  Width = std::max(Width, 1);
  if (TextColumns(Text) <= Width) {
    return Text;
  }
  return Text.substr(0, ColumnOffset(Text, Width - 1)) + "~";
}

std::string OneLine(const std::string& Text, int Width) {
  std::string Joined = Text;
  while (!Joined.empty() && Joined.back() == '\n') {
    Joined.pop_back();
  }
  for (auto At = Joined.find('\n'); At != std::string::npos; At = Joined.find('\n', At)) {
    Joined.replace(At, 1, " / ");
  }
  return Cut(Joined, Width);
}

std::string TitleLine(const std::string& Title, const std::string& ClassName,
                      std::optional<int> Number, int Width) {
  const std::string No = Number ? "#" + std::to_string(*Number) : "";
  if (!ClassName.empty()) {
    const std::string Full = Title + "  (" + ClassName + (No.empty() ? "" : ", " + No) + ")";
    if (TextColumns(Full) <= Width) {
      return Full;
    }
  }
  return OneLine(No.empty() ? Title : Title + "  (" + No + ")", Width);
}

std::vector<TObjectPage> PageObject(const std::vector<std::string>& Lines, int Rows) {
  std::vector<TObjectPage> Pages;
  if (Rows < 2) {
    return Pages;
  }
  const auto Owner = HeaderOfEach(Lines);
  // Where the table a header heads ends.
  const auto TableEnd = [&](std::size_t Header) {
    std::size_t End = Header + 1;
    while (End < Lines.size() && Owner[End] == Header) {
      ++End;
    }
    return End;
  };
  const auto Full = static_cast<std::size_t>(Rows);
  for (std::size_t At = 0; At < Lines.size();) {
    TObjectPage Page;
    Page.First = At;
    Page.Header = Owner[At];
    std::size_t Room = Full - (Page.Header ? 1 : 0);
    std::size_t End = At;
    for (; End < Lines.size() && Room > 0; ++End, --Room) {
      if (End > At && IsHeader(Lines, End)) {
        const std::size_t Table = TableEnd(End) - End;
        if (Table > Room && Table <= Full) {
          break;  // whole on the next page
        }
      }
    }
    if (End < Lines.size() && End - 1 > At && IsHeader(Lines, End - 1)) {
      --End;  // a header goes with its rows
    }
    Page.End = End;
    Pages.push_back(Page);
    At = End;
  }
  return Pages;
}

std::vector<TPanelLine> LayoutPanel(const TPanelContent& C, TTerminalSize Size) {
  const int Width = std::max(Size.Columns, 1);
  const int Rows = std::max(Size.Rows, 1);
  TFixed Fixed = FixedBlocks(C, Width);
  Fixed.FitInto(Rows);
  std::vector<TSection> Rest = Sections(C, Width);
  Share(Rest, Rows - Fixed.Size());

  std::vector<TPanelLine> Out;
  const auto Append = [&Out](const std::vector<TPanelLine>& Block) {
    Out.insert(Out.end(), Block.begin(), Block.end());
  };
  Append(Fixed.Top);
  Append(Fixed.State);
  Append(Fixed.Instruction);
  Append(Fixed.Fields);
  for (const auto& S : Rest) {
    Emit(S, Width, Out);
  }
  Append(Fixed.Status);
  // The question, what else may be typed, and the line being typed.
  Append({Fixed.Bottom.begin(), Fixed.Bottom.end() - 1});
  Append(Fixed.Hint);
  Append({Fixed.Bottom.end() - 1, Fixed.Bottom.end()});
  return Out;
}

}  // namespace solvane::host
