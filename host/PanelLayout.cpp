#include "host/PanelLayout.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace solvane::host {

namespace {

// UTF-8 continuation bytes take no column of their own.
bool Continues(char C) {
  return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

int Columns(const std::string& Text) {
  return static_cast<int>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return !Continues(C); }));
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

// A section of the space left, showing the newest of its lines (the object its first).
struct TSection {
  std::string Header;
  std::vector<std::string> Lines;
  bool NewestLast = true;
  int Given = 0;
};

std::vector<std::string> FoldAll(const std::vector<std::string>& Texts, const std::string& Indent,
                                 int Width) {
  std::vector<std::string> Out;
  for (const auto& Text : Texts) {
    for (auto& Line : Fold(Text, Width - Columns(Indent))) {
      Out.push_back(Indent + Line);
    }
  }
  return Out;
}

// What a section would take: its lines and a header.
int Wanted(const TSection& S) {
  return S.Lines.empty() ? 0 : static_cast<int>(S.Lines.size()) + (S.Header.empty() ? 0 : 1);
}

// Shares Rows among the sections, the smallest wishes served first.
void Share(std::vector<TSection>& Sections, int Rows) {
  std::vector<TSection*> Order;
  for (auto& S : Sections) {
    if (Wanted(S) > 0) {
      Order.push_back(&S);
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

void Emit(const TSection& S, std::vector<TPanelLine>& Out) {
  int Room = S.Given;
  if (Room <= 0) {
    return;
  }
  if (!S.Header.empty() && Room >= 2) {
    Out.push_back({S.Header, TLineStyle::Bold});
    --Room;
  }
  const auto Count = std::min<std::size_t>(static_cast<std::size_t>(Room), S.Lines.size());
  const auto First =
      S.NewestLast ? S.Lines.end() - static_cast<std::ptrdiff_t>(Count) : S.Lines.begin();
  for (auto It = First; It != First + static_cast<std::ptrdiff_t>(Count); ++It) {
    Out.push_back({*It, TLineStyle::Normal});
  }
}

// Labels line up in a column where the width allows; a narrow terminal keeps the value.
std::string FieldLine(const TPanelField& F, int Width) {
  constexpr int LabelColumn = 28;
  const std::string Value = F.Text + (F.Failed ? "  FAILED" : "");
  std::string Label = F.Label;
  if (Columns(Label) < LabelColumn && 3 + LabelColumn + Columns(Value) <= Width) {
    Label += std::string(static_cast<std::size_t>(LabelColumn - Columns(Label)), ' ');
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

TFixed FixedBlocks(const TPanelContent& C, int Width) {
  TFixed F;
  F.Top.push_back({Cut(C.Title, Width), TLineStyle::Bold});
  for (const auto& S : C.State) {
    F.State.push_back({Cut(S, Width), TLineStyle::Normal});
  }
  for (auto& L : Fold("Instruction: " + (C.Instruction.empty() ? "-" : C.Instruction), Width)) {
    F.Instruction.push_back({std::move(L), TLineStyle::Normal});
  }
  for (const auto& Field : C.Fields) {
    F.Fields.push_back({Cut(FieldLine(Field, Width), Width),
                        Field.Failed ? TLineStyle::Failed : TLineStyle::Normal});
  }
  if (!C.Ending.empty()) {
    for (const auto& E : C.Ending) {
      for (auto& L : Fold(E, Width)) {
        F.Bottom.push_back({std::move(L), C.StatusStyle});
      }
    }
    return F;
  }
  F.Status.push_back({Cut("Status: " + C.Status, Width), C.StatusStyle});
  if (!C.Prompt.empty()) {
    for (auto& L : Fold("? " + C.Prompt, Width)) {
      F.Bottom.push_back({std::move(L), TLineStyle::Bold});
    }
    for (auto& L : Fold(C.Hint, Width)) {
      F.Hint.push_back({std::move(L), TLineStyle::Normal});
    }
  }
  // The input line shows the end of what is typed when it is longer than the line.
  const std::string Input = "> " + C.Input;
  const int Over = Columns(Input) - Width;
  F.Bottom.push_back(
      {Over > 0 ? Input.substr(ColumnOffset(Input, Over)) : Input, TLineStyle::Normal});
  return F;
}

}  // namespace

std::vector<std::string> Fold(const std::string& Text, int Width) {
  Width = std::max(Width, 1);
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (true) {
    const auto NewLine = Text.find('\n', Start);
    std::string Rest =
        Text.substr(Start, NewLine == std::string::npos ? std::string::npos : NewLine - Start);
    while (Columns(Rest) > Width) {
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

std::string Cut(const std::string& Text, int Width) {
  Width = std::max(Width, 1);
  if (Columns(Text) <= Width) {
    return Text;
  }
  return Text.substr(0, ColumnOffset(Text, Width - 1)) + "~";
}

std::vector<TPanelLine> LayoutPanel(const TPanelContent& C, TTerminalSize Size) {
  const int Width = std::max(Size.Columns, 1);
  const int Rows = std::max(Size.Rows, 1);
  TFixed Fixed = FixedBlocks(C, Width);
  Fixed.FitInto(Rows);

  std::vector<TSection> Rest(4);
  if (C.Progress && C.Ending.empty()) {
    const int Filled = std::clamp(*C.Progress, 0, 100) / 5;
    Rest[0].Lines.push_back(Cut("  Progress [" +
                                    std::string(static_cast<std::size_t>(Filled), '#') +
                                    std::string(static_cast<std::size_t>(20 - Filled), '.') + "] " +
                                    std::to_string(*C.Progress) + " %",
                                Width));
  }
  for (const auto& L : C.Object) {
    Rest[1].Lines.push_back(Cut("  " + L, Width));
  }
  Rest[1].NewestLast = false;
  Rest[2] = {"Messages:", FoldAll(C.Messages, "  ", Width)};
  Rest[3] = {
      Cut("Trace (level " + std::to_string(C.TraceLevel) + " and up; trace:N to change):", Width),
      FoldAll(C.Traces, "  ", Width)};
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
    Emit(S, Out);
  }
  Append(Fixed.Status);
  // The question, what else may be typed, and the line being typed.
  Append({Fixed.Bottom.begin(), Fixed.Bottom.end() - 1});
  Append(Fixed.Hint);
  Append({Fixed.Bottom.end() - 1, Fixed.Bottom.end()});
  return Out;
}

}  // namespace solvane::host
