#include "host/PanelRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/HandActions.h"
#include "host/TerminalSource.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/TerminalText.h"

namespace solvane::host {

namespace {
constexpr const char* Bold = "\033[1m";
constexpr const char* Red = "\033[31m";
constexpr const char* Green = "\033[32m";
constexpr const char* Plain = "\033[0m";
constexpr const char* AlternateScreen = "\033[?1049h";
// The cursor shown again, then the normal screen.
constexpr const char* NormalScreen = "\033[?25h\033[?1049l";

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

// The cursor to Row and Column, counted from 1.
std::string CursorTo(std::size_t Row, int Column) {
  return "\033[" + std::to_string(Row) + ";" + std::to_string(Column) + "H";
}

// What may be typed besides the answers the question names: the waits, the end,
// the hand actions that fit the check and what the terminal answers itself.
std::string Hint(const TDisplayState& S) {
  if (S.Ended()) {
    return "";
  }
  if (S.Judging()) {
    return std::string("  also: ") + TerminalInputs;  // the check is over: nothing else applies
  }
  std::string Inputs = "wait:S";
  if (!S.Prompt || !S.Prompt->Offers("end")) {
    Inputs += ", end";
  }
  for (const auto& Form : HandActionsFor(S.Entry)) {
    Inputs += ", " + Form;
  }
  if (S.FilterTable) {
    Inputs += std::string(
                  ", filter:exP.FIELD=N, filter:emP.FIELD=N, filter:set.FIELD=N (the "
                  "table's columns name the fields, e.g. filter:ex3.") +
              FilterFieldName::WaveLength + "=575)";
  }
  Inputs += std::string(", ") + TerminalInputs;
  return !S.Prompt ? "  Nothing is asked now; you may type " + Inputs : "  also: " + Inputs;
}

// The instruction in force; once the check has given its verdict, the last one
// marked done; before the first, what the check is for.
void SetInstruction(const TDisplayState& S, TPanelContent& C) {
  if (S.Instruction.empty() && S.Entry != nullptr && !S.Entry->Purpose.empty()) {
    C.InstructionLabel = "Purpose";
    C.Instruction = Printable(S.Entry->Purpose);
    return;
  }
  C.Instruction = Printable(S.Instruction);
  if (S.InstructionDone && !S.Instruction.empty()) {
    C.InstructionLabel = "Done";
  }
}

std::vector<std::string> StateLines(const TDisplayState& S) {
  std::vector<std::string> Lines;
  if (!S.VisitProgress.empty()) {
    Lines.push_back("Visit: " + Printable(S.VisitProgress));
  }
  if (S.InstrumentView) {
    Lines.push_back("Instrument: " + Printable(S.InstrumentView()));
  }
  if (!S.ModuleState.empty()) {
    Lines.push_back(S.ModuleStateLabel() + ": " + Printable(S.ModuleState));
  }
  if (!S.Scanned.empty()) {
    Lines.push_back("Scanned barcode: " + Printable(S.Scanned));
  }
  return Lines;
}
}  // namespace

std::vector<std::string> HandActionsFor(const engine::TCatalogueEntry* Entry) {
  std::vector<std::string> Forms;
  if (Entry == nullptr) {
    return Forms;
  }
  const auto& Parts = Entry->Instrument;
  for (const auto& Action : engine::HandActions()) {
    if (std::find(Parts.begin(), Parts.end(), Action.Part) != Parts.end()) {
      Forms.push_back(Action.Form);
    }
  }
  return Forms;
}

void TScreenSwitch::Enter(std::ostream& Out) {
  Out << AlternateScreen << std::flush;
  FOn = true;
}

bool TScreenSwitch::Leave(std::ostream& Out) {
  if (!FOn.exchange(false)) {
    return false;
  }
  Out << NormalScreen << std::flush;
  return true;
}

void TScreenSwitch::LeaveNow() {
  if (FOn.exchange(false)) {
    const std::string Text = NormalScreen;
    [[maybe_unused]] const auto N = write(STDOUT_FILENO, Text.data(), Text.size());
  }
}

std::string TScreenPainter::Styled(const TPanelLine& Line) const {
  const char* Style = FColour ? StyleCode(Line.Style) : "";
  return *Style != '\0' ? Style + Line.Text + Plain : Line.Text;
}

std::string TScreenPainter::Paint(const std::vector<TPanelLine>& Lines, TTerminalSize Size) {
  std::string S;
  if (FSize != Size) {
    S = "\033[H\033[2J";
    FShown.clear();
    FSize = Size;
  }
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (I >= FShown.size() || FShown[I] != Lines[I]) {
      S += CursorTo(I + 1, 1) + "\033[K" + Styled(Lines[I]);
    }
  }
  if (Lines.size() < FShown.size()) {
    S += CursorTo(Lines.size() + 1, 1) + "\033[J";
  }
  FShown = Lines;
  if (S.empty()) {
    return S;
  }
  // The cursor waits at the end of the input line, hidden while the lines change.
  const int Column = Lines.empty() ? 1 : TextColumns(Lines.back().Text) + 1;
  return "\033[?25l" + S + CursorTo(std::max<std::size_t>(Lines.size(), 1), Column) + "\033[?25h";
}

TPanelContent PanelContent(const TDisplayState& S) {
  TPanelContent C;
  C.Title = Printable(S.Title.Text);
  C.ClassName = Printable(S.Title.ClassName);
  C.Number = S.Title.Number;
  C.State = StateLines(S);
  SetInstruction(S, C);
  for (const auto& [Field, Value] : S.Fields) {
    C.Fields.push_back({Printable(S.FieldLabel(Field)), Printable(Value.Text), Value.Failed});
  }
  C.Progress = S.Progress;
  for (const auto& L : S.Object) {
    C.Object.push_back(Printable(L));
  }
  C.ObjectPage = S.ObjectPage;
  for (const auto& M : S.Messages) {
    C.Messages.push_back(Printable(M));
  }
  for (const auto& [Level, Text] : S.Traces) {
    if (Level >= S.MinTraceLevel) {
      C.Traces.push_back("trace " + std::to_string(Level) + ": " + Printable(Text));
    }
  }
  C.TraceLevel = S.MinTraceLevel;
  C.Status = S.StatusText();
  C.StatusStyle = S.StatusStyle();
  C.Ending = S.Ending;
  C.Prompt = S.Prompt ? Printable(engine::TerminalLine(*S.Prompt)) : "";
  C.Hint = Hint(S);
  C.Input = Printable(S.Input);
  return C;
}

TPanelRenderer::TPanelRenderer(std::ostream& Out, std::mutex& Mutex, const TDisplayState& State,
                               TPanelSettings Settings, std::function<void()> Drawn)
    : FOut(Out),
      FMutex(Mutex),
      FState(State),
      FSize(std::move(Settings.Size)),
      FInterval(Settings.RedrawInterval),
      FScreen(Settings.Screen),
      FDrawn(std::move(Drawn)),
      FPainter(WantsColour()) {
  if (FInterval.count() > 0) {
    FPacer = std::jthread([this](std::stop_token Stop) { Pace(std::move(Stop)); });
  }
}

TPanelRenderer::~TPanelRenderer() {
  if (FPacer.joinable()) {
    FPacer.request_stop();
    FPacer.join();
  }
  const std::lock_guard G(FMutex);
  LeaveScreen();
}

void TPanelRenderer::Show(const TDisplayEvent& Event) {
  std::visit([this](const auto& E) { Take(E); }, Event);
}

// The last state before the ending.
void TPanelRenderer::Flush() {
  if (FPending) {
    Draw();
  }
}

void TPanelRenderer::Take(const TRunStarted&) {
  FScreen.Enter(FOut);
  Draw();
}

void TPanelRenderer::Take(const TTraceWritten& E) {
  if (E.Level >= FState.MinTraceLevel) {
    Changed();
  }
}

void TPanelRenderer::Take(const TErrorRaised& E) {
  Changed();
  if (FEnded) {
    WriteError(E.Text);
  } else {
    FHeldErrors.push_back(E.Text);  // the alternate screen would take it away
  }
}

void TPanelRenderer::Take(const TInputTyped&) {
  if (!FEnded) {
    Draw();  // what the engineer types shows at once
  }
}

// The last screen goes to the normal screen, where it stays.
void TPanelRenderer::Take(const TRunEnded&) {
  FEnded = true;
  const auto Lines = LayoutPanel(PanelContent(FState), FSize());
  LeaveScreen();
  for (const auto& L : Lines) {
    FOut << FPainter.Styled(L) << "\n";
  }
  FOut << std::flush;
}

void TPanelRenderer::Changed() {
  if (FEnded) {
    return;
  }
  if (std::chrono::steady_clock::now() - FLastDraw >= FInterval) {
    Draw();
    return;
  }
  FPending = true;
  FWake.notify_one();
}

void TPanelRenderer::Draw() {
  FPending = false;
  FLastDraw = std::chrono::steady_clock::now();
  const TTerminalSize Size = FSize();
  FOut << FPainter.Paint(LayoutPanel(PanelContent(FState), Size), Size) << std::flush;
}

void TPanelRenderer::Pace(std::stop_token Stop) {
  while (true) {
    {
      std::unique_lock Lock(FMutex);
      if (!FWake.wait(Lock, Stop, [this] { return FPending; })) {
        return;
      }
      FWake.wait_until(Lock, Stop, FLastDraw + FInterval, [] { return false; });
      if (Stop.stop_requested()) {
        return;
      }
      if (FPending && !FEnded) {
        Draw();
      }
    }
    FDrawn();
  }
}

void TPanelRenderer::LeaveScreen() {
  if (!FScreen.Leave(FOut)) {
    return;
  }
  for (const auto& E : std::exchange(FHeldErrors, {})) {
    WriteError(E);
  }
}

}  // namespace solvane::host
