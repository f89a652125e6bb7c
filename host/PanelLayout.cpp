#include "host/PanelLayout.h"

#include <algorithm>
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
// that says which lines show and how to turn the page.
void EmitPage(const TSection& S, int Width, std::vector<TPanelLine>& Out) {
  std::vector<std::string> Lines;
  for (const auto& Item : S.Items) {
    Lines.insert(Lines.end(), Item.begin(), Item.end());
  }
  const int Total = static_cast<int>(Lines.size());
  if (Total <= S.Given) {
    for (auto& Line : Lines) {
      Out.push_back({std::move(Line), TLineStyle::Normal});
    }
    return;
  }
  const int PageSize = std::max(S.Given - 1, 1);
  const int Pages = (Total + PageSize - 1) / PageSize;
  const int First = (S.Page % Pages) * PageSize;
  const int Last = std::min(First + PageSize, Total);
  for (int I = First; I < Last && S.Given > 1; ++I) {
    Out.push_back({Lines[static_cast<std::size_t>(I)], TLineStyle::Normal});
  }
  Out.push_back({OneLine("  (lines " + std::to_string(First + 1) + "-" + std::to_string(Last) +
                             " of " + std::to_string(Total) + "; type page for more)",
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

// Labels line up in a column where the width allows; a narrow terminal keeps the value.
std::string FieldLine(const TPanelField& F, int Width) {
  constexpr int LabelColumn = 28;
  const std::string Value = F.Text + (F.Failed ? "  FAILED" : "");
  std::string Label = F.Label;
  if (TextColumns(Label) < LabelColumn && 3 + LabelColumn + TextColumns(Value) <= Width) {
    Label += std::string(static_cast<std::size_t>(LabelColumn - TextColumns(Label)), ' ');
  }
  return "  " + Label + " " + Value;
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
  F.Top.push_back({OneLine(C.Title, Width), TLineStyle::Bold});
  for (const auto& S : C.State) {
    F.State.push_back({OneLine(S, Width), TLineStyle::Normal});
  }
  AddFolded(F.Instruction,
            Fold(C.InstructionLabel + ": " + (C.Instruction.empty() ? "-" : C.Instruction), Width),
            TLineStyle::Normal);
  for (const auto& Field : C.Fields) {
    F.Fields.push_back({OneLine(FieldLine(Field, Width), Width),
                        Field.Failed ? TLineStyle::Failed : TLineStyle::Normal});
  }
  if (!C.Ending.empty()) {
    for (const auto& E : C.Ending) {
      AddFolded(F.Bottom, Fold(E, Width), C.StatusStyle);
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
      std::size_t Break = ColumnOffset(Rest, Width);
      const auto Blank = Rest.rfind(' ', Break);
      if (Blank != std::string::npos && Blank > 0) {
        Break = Blank;
      }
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
