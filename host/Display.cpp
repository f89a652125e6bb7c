#include "host/Display.h"

#include "engine/OutcomeWords.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "engine/Answers.h"
#include "framework/Properties.h"
#include "host/TerminalSource.h"
#include "platform/jobs/DiagnosticJob.h"

namespace solvane::host {

namespace {
constexpr std::size_t MaxMessages = 100;
constexpr std::size_t MaxTraces = 400;
constexpr const char* Bold = "\033[1m";
constexpr const char* Red = "\033[31m";
constexpr const char* Green = "\033[32m";
constexpr const char* Plain = "\033[0m";

template <class T>
void Keep(std::deque<T>& Queue, T Item, std::size_t Max) {
  Queue.push_back(std::move(Item));
  while (Queue.size() > Max) {
    Queue.pop_front();
  }
}

// Colours unless the engineer's environment asks for none.
bool WantsColour() {
  const char* NoColour = std::getenv("NO_COLOR");
  return NoColour == nullptr || *NoColour == '\0';
}

const char* StyleCode(TLineStyle Style) {
  switch (Style) {
    case TLineStyle::Bold:
      return Bold;
    case TLineStyle::Failed:
      return Red;
    case TLineStyle::Passed:
      return Green;
    case TLineStyle::Normal:
      break;
  }
  return "";
}

std::string Seconds(double Ms) {
  std::ostringstream S;
  S << std::fixed << std::setprecision(1) << Ms / 1000.0 << " s";
  return S.str();
}
}  // namespace

// Holds the display's lock while it draws; after, tells of output that was lost.
class TDisplay::TDrawing {
 public:
  explicit TDrawing(TDisplay& Display) : FDisplay(Display), FLock(Display.FMutex) {}
  ~TDrawing() {
    FLock.unlock();
    FDisplay.CheckOutput();
  }
  TDrawing(const TDrawing&) = delete;
  TDrawing& operator=(const TDrawing&) = delete;

 private:
  TDisplay& FDisplay;
  std::unique_lock<std::mutex> FLock;
};

TTerminalSize StdoutTerminalSize() {
  winsize Size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0 || Size.ws_col == 0 || Size.ws_row == 0) {
    return {};
  }
  return {Size.ws_col, Size.ws_row};
}

std::string Printable(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto C = static_cast<unsigned char>(Text[I]);
    if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      continue;
    }
    if (C == '\n' || (C >= ' ' && C != 0x7F)) {
      Out += Text[I];
    } else {
      Out += C == '\t' ? ' ' : '?';
    }
  }
  return Out;
}

TDisplay::TDisplay(std::ostream& Out, bool Panel, int MinTraceLevel, std::string Title,
                   const engine::TCatalogueEntry* Entry, TSizeSource Size)
    : FOut(Out),
      FPanel(Panel),
      FColour(WantsColour()),
      FMinTraceLevel(MinTraceLevel),
      FTitle(std::move(Title)),
      FEntry(Entry),
      FSize(std::move(Size)) {
  const TDrawing G(*this);
  if (FPanel) {
    Redraw();
  } else {
    Line("== " + FTitle);
  }
}

std::string TDisplay::FieldLabel(int Field) const {
  if (FEntry != nullptr && Field >= 1 && Field <= static_cast<int>(FEntry->Fields.size())) {
    return FEntry->Fields[static_cast<std::size_t>(Field - 1)];
  }
  return "Field " + std::to_string(Field);
}

void TDisplay::Line(const std::string& Text) {
  FOut << Printable(Text) << std::endl;
  if (FInstrumentView) {
    std::string Now = FInstrumentView();
    if (Now != FShownInstrument) {
      FOut << "  instrument: " << Now << std::endl;
      FShownInstrument = std::move(Now);
    }
  }
}

void TDisplay::SetInstrumentView(std::function<std::string()> View) {
  const TDrawing G(*this);
  FInstrumentView = std::move(View);
  if (FPanel) {
    Redraw();
  }
}

void TDisplay::Refresh() {
  const TDrawing G(*this);
  if (FPanel) {
    Redraw();
  } else if (FInstrumentView && FInstrumentView() != FShownInstrument) {
    FShownInstrument = FInstrumentView();
    FOut << "  instrument: " << FShownInstrument << std::endl;
  }
}

void TDisplay::Value(const std::string& Name, const TVariant& Value) {
  const TDrawing G(*this);
  const std::string Text = VariantToText(Value);
  if (const auto Field = Property::DisplayFieldOf(Name)) {
    FFields[Field->Field] = {Text, Field->Failed};
    if (!FPanel) {
      Line("  " + FieldLabel(Field->Field) + ": " + Text + (Field->Failed ? "   << FAILED" : ""));
    }
  } else if (Name == Property::EnableProgress) {
    FProgress = Property::IsOn(Value) ? std::optional<int>(0) : std::nullopt;
  } else if (Name == Property::ProgressStep) {
    const auto* Step = std::get_if<std::int64_t>(&Value);
    FProgress = Step != nullptr ? static_cast<int>(*Step) : std::atoi(Text.c_str());
    if (!FPanel) {
      Line("  progress " + Text + " %");
    }
  } else if (Name == Property::EnableBarcodeScanning) {
    if (!FPanel) {
      Line("  barcode scanning on");
    }
  } else if (Name == Property::ModuleState) {
    FModuleState = Text;
    if (!FPanel) {
      Line("  module state: " + Text);
    }
  } else if (!FPanel) {
    Line("  " + Name + " = " + Text);
  }
  if (FPanel) {
    Redraw();
  }
}

void TDisplay::Instruction(int Id, const std::string& Text) {
  const TDrawing G(*this);
  FInstruction = Text;
  FPanel ? Redraw() : Line("[instruction " + std::to_string(Id) + "] " + Text);
}

void TDisplay::Message(const std::string& Text) {
  const TDrawing G(*this);
  Keep(FMessages, Text, MaxMessages);
  FPanel ? Redraw() : Line("> " + Text);
}

void TDisplay::Trace(int Level, const std::string& Text) {
  const TDrawing G(*this);
  if (FPanel) {
    // Every level is kept, so that the engineer can lower the filter while running.
    Keep(FTraces, {Level, Text}, MaxTraces);
    if (Level >= FMinTraceLevel) {
      Redraw();
    }
  } else if (Level >= FMinTraceLevel) {
    Line("  trace " + std::to_string(Level) + ": " + Text);
  }
}

void TDisplay::Prompt(const std::string& Question) {
  const TDrawing G(*this);
  FPrompt = Question;
  FPanel ? Redraw() : Line("? " + Question);
}

void TDisplay::ClearPrompt() {
  const TDrawing G(*this);
  FPrompt.clear();
  if (FPanel) {
    Redraw();
  }
}

void TDisplay::Beep(int Frequency, int DurationMs) {
  const TDrawing G(*this);
  FOut << '\a';
  if (!FPanel) {
    Line("  *beep* " + std::to_string(Frequency) + " Hz, " + std::to_string(DurationMs) + " ms");
  } else {
    Keep(FMessages, "*beep* " + std::to_string(Frequency) + " Hz", MaxMessages);
    Redraw();
  }
}

void TDisplay::Scanned(const std::string& Code) {
  const TDrawing G(*this);
  FScanned = Code;
  FPanel ? Redraw() : Line("  scanned barcode: " + Code);
}

void TDisplay::Verdict(bool Passed) {
  const TDrawing G(*this);
  FStatus = Passed ? OutcomeWord::Passed : OutcomeWord::Failed;
  FStatusPassed = Passed;
  FPanel ? Redraw() : Line(std::string("== verdict: ") + FStatus);
}

void TDisplay::Note(const std::string& Text) {
  const TDrawing G(*this);
  Keep(FMessages, Text, MaxMessages);
  FPanel ? Redraw() : Line("-- " + Text);
}

void TDisplay::Error(const std::string& Text) {
  Note(Text);
  std::cerr << "solvane: " << Printable(Text) << std::endl;
}

void TDisplay::ErrorDialog(const std::string& Text) {
  const TDrawing G(*this);
  Keep(FMessages, "ERROR: " + Text, MaxMessages);
  FPanel ? Redraw() : Line("!! error dialog: " + Text);
}

void TDisplay::JobState(int State) {
  const TDrawing G(*this);
  // The state byte means something to the engineer only as what went wrong.
  std::string Text = "job state " + std::to_string(State);
  if (State == JobStateTimerFailed) {
    Text = "the check's timed work failed (" + Text + ")";
  }
  Keep(FMessages, Text, MaxMessages);
  FPanel ? Redraw() : Line("-- " + Text);
}

void TDisplay::Object(const std::vector<std::string>& Lines) {
  const TDrawing G(*this);
  FObject = Lines;
  if (FPanel) {
    Redraw();
    return;
  }
  for (const auto& L : Lines) {
    Line("  [object] " + L);
  }
}

void TDisplay::Typing(const std::string& Input) {
  const TDrawing G(*this);
  FInput = Input;
  if (FPanel) {
    Redraw();
  }
}

void TDisplay::TraceLevel(int Level) {
  const TDrawing G(*this);
  FMinTraceLevel = Level;
  FPanel ? Redraw() : Line("-- traces of level " + std::to_string(Level) + " and up");
}

void TDisplay::OnOutputLost(std::function<void()> Lost) {
  {
    std::lock_guard G(FMutex);
    FOutputLost = std::move(Lost);
  }
  CheckOutput();
}

void TDisplay::CheckOutput() {
  std::function<void()> Lost;
  {
    std::lock_guard G(FMutex);
    if (FOut.good() || FLostReported || !FOutputLost) {
      return;
    }
    FLostReported = true;
    Lost = FOutputLost;
  }
  Lost();
}

std::vector<std::string> TDisplay::EndingLines(const TRunEnding& E) const {
  const engine::TRunOutcome& O = E.Outcome;
  std::vector<std::string> Lines;
  std::string Outcome = engine::OutcomeText(O);
  const int Exit = engine::ExitStatus(O.Outcome);
  if (!O.Reason.empty() && Exit != engine::ExitPassed && Exit != engine::ExitFailed) {
    Outcome += ": " + O.Reason;
  }
  Lines.push_back("== " + Outcome + " (exit " + std::to_string(engine::ExitStatus(O)) + ")");
  if (O.Judgement && !O.Judgement->Note.empty()) {
    Lines.push_back("   note: " + O.Judgement->Note);
  }
  for (const auto& F : O.FailedValues) {
    Lines.push_back("   failed: " + engine::FailedValueText(F));
  }
  Lines.push_back("   duration: " + Seconds(O.DurationMs) + " of clock time");
  Lines.push_back("   record: " +
                  (E.Record.empty() ? std::string("none kept (--record FILE)") : E.Record));
  return Lines;
}

void TDisplay::Ending(const TRunEnding& E) {
  const TDrawing G(*this);
  FPrompt.clear();
  FInput.clear();
  FProgress.reset();
  FStatus = engine::OutcomeText(E.Outcome);
  FStatusPassed = engine::ExitStatus(E.Outcome) == engine::ExitPassed;
  FEnding = EndingLines(E);
  if (FPanel) {
    Redraw();
    FOut << std::flush;
    return;
  }
  for (const auto& L : FEnding) {
    Line(L);
  }
}

void TDisplay::SetVisitProgress(const std::string& Progress) {
  const TDrawing G(*this);
  FVisitProgress = Progress;
  FPanel ? Redraw() : Line("-- " + Progress);
}

TPanelContent TDisplay::Content() const {
  TPanelContent C;
  C.Title = Printable(FTitle);
  if (!FVisitProgress.empty()) {
    C.State.push_back("Visit: " + Printable(FVisitProgress));
  }
  if (FInstrumentView) {
    C.State.push_back("Instrument: " + Printable(FInstrumentView()));
  }
  if (!FModuleState.empty()) {
    C.State.push_back("Module state: " + Printable(FModuleState));
  }
  if (!FScanned.empty()) {
    C.State.push_back("Scanned barcode: " + Printable(FScanned));
  }
  C.Instruction = Printable(FInstruction);
  for (const auto& [Field, Value] : FFields) {
    C.Fields.push_back({Printable(FieldLabel(Field)), Printable(Value.Text), Value.Failed});
  }
  C.Progress = FProgress;
  for (const auto& L : FObject) {
    C.Object.push_back(Printable(L));
  }
  for (const auto& M : FMessages) {
    C.Messages.push_back(Printable(M));
  }
  for (const auto& [Level, Text] : FTraces) {
    if (Level >= FMinTraceLevel) {
      C.Traces.push_back("trace " + std::to_string(Level) + ": " + Printable(Text));
    }
  }
  C.TraceLevel = FMinTraceLevel;
  C.Status = FStatus;
  C.StatusStyle = FStatusPassed          ? TLineStyle::Passed
                  : FStatus == "running" ? TLineStyle::Normal
                                         : TLineStyle::Failed;
  C.Ending = FEnding;
  if (!FPrompt.empty()) {
    C.Prompt = Printable(FPrompt);
    C.Hint = "  also: " + engine::AnytimeInputs() + ", " + TerminalInputs;
  }
  C.Input = Printable(FInput);
  return C;
}

void TDisplay::Redraw() {
  const auto Lines = LayoutPanel(Content(), FSize());
  std::string S = "\033[H\033[2J";
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const char* Style = FColour ? StyleCode(Lines[I].Style) : "";
    S += *Style != '\0' ? Style + Lines[I].Text + Plain : Lines[I].Text;
    // The input line keeps the cursor at its end; an ending leaves it below.
    if (I + 1 < Lines.size() || !FEnding.empty()) {
      S += "\n";
    }
  }
  FOut << S << std::flush;
}

}  // namespace solvane::host
