#include "host/Display.h"

#include "engine/OutcomeWords.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "engine/Answers.h"
#include "engine/HandActions.h"
#include "host/TerminalSource.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/DiagnosticJob.h"
#include "platform/jobs/Properties.h"

namespace solvane::host {

namespace {
constexpr std::size_t MaxMessages = 100;
constexpr std::size_t MaxTraces = 400;
constexpr const char* Bold = "\033[1m";
constexpr const char* Red = "\033[31m";
constexpr const char* Green = "\033[32m";
constexpr const char* Plain = "\033[0m";
constexpr const char* AlternateScreen = "\033[?1049h";
// The cursor shown again, then the normal screen.
constexpr const char* NormalScreen = "\033[?25h\033[?1049l";
// The status while a check without a verdict of its own waits to be judged.
constexpr const char* JudgementStatus = "ended; waiting for your judgement";
constexpr const char* JudgedStatus = "ended; judged";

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

// The cursor to Row and Column, counted from 1.
std::string CursorTo(std::size_t Row, int Column) {
  return "\033[" + std::to_string(Row) + ";" + std::to_string(Column) + "H";
}

// The instrument part a hand action works on, as catalogue entries name the
// parts a check involves.
struct TActionPart {
  const char* Token;
  const char* Part;
};
constexpr TActionPart ActionParts[] = {
    {"plate:", "plate"},   {"noplate", "plate"}, {"loadbutton:", "drawer"}, {"zscrew:", "drawer"},
    {"xscrew:", "drawer"}, {"door:", "door"},    {"scanner:", "scanner"},   {"block:", "block"},
};

}  // namespace

// Holds the display's lock while it draws; after, tells of a change the
// engineer would see on the instrument, and of output that was lost.
class TDisplay::TDrawing {
 public:
  explicit TDrawing(TDisplay& Display) : FDisplay(Display), FLock(Display.FMutex) {}
  ~TDrawing() {
    FDisplay.InstrumentLine();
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

std::vector<std::string> HandActionsFor(const engine::TCatalogueEntry* Entry) {
  std::vector<std::string> Forms;
  if (Entry == nullptr) {
    return Forms;
  }
  const auto& Parts = Entry->Instrument;
  for (const auto& Action : engine::HandActions()) {
    const auto Fits = [&](const TActionPart& A) {
      return Action.Token == A.Token &&
             std::find(Parts.begin(), Parts.end(), A.Part) != Parts.end();
    };
    if (std::any_of(std::begin(ActionParts), std::end(ActionParts), Fits)) {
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

TDisplay::TDisplay(std::ostream& Out, std::string Title, const engine::TCatalogueEntry* Entry,
                   TDisplaySettings Settings)
    : FOut(Out),
      FPanel(Settings.Panel),
      FEcho(Settings.EchoInputs),
      FMinTraceLevel(Settings.MinTraceLevel),
      FTitle(std::move(Title)),
      FEntry(Entry),
      FSize(std::move(Settings.Size)),
      FInterval(Settings.RedrawInterval),
      FScreen(Settings.Screen != nullptr ? *Settings.Screen : FOwnScreen),
      FPainter(WantsColour()) {
  {
    const TDrawing G(*this);
    if (!FPanel) {
      Line("== " + FTitle);
      return;
    }
    FScreen.Enter(FOut);
    Draw();
  }
  if (FInterval.count() > 0) {
    FPacer = std::jthread([this](std::stop_token Stop) { Pace(std::move(Stop)); });
  }
}

TDisplay::~TDisplay() {
  if (FPacer.joinable()) {
    FPacer.request_stop();
    FPacer.join();
  }
  const std::lock_guard G(FMutex);
  LeaveScreen();
}

std::string TDisplay::ModuleStateLabel() const {
  return FEntry != nullptr ? FEntry->ModuleStateLabel : engine::TCatalogueEntry().ModuleStateLabel;
}

std::string TDisplay::FieldLabel(int Field) const {
  if (FEntry != nullptr && Field >= 1 && Field <= static_cast<int>(FEntry->Fields.size())) {
    return FEntry->Fields[static_cast<std::size_t>(Field - 1)];
  }
  return "Field " + std::to_string(Field);
}

void TDisplay::Changed() {
  if (!FPanel || FEnded) {
    return;
  }
  if (std::chrono::steady_clock::now() - FLastDraw >= FInterval) {
    Draw();
    return;
  }
  FPending = true;
  FWake.notify_one();
}

void TDisplay::Draw() {
  FPending = false;
  FLastDraw = std::chrono::steady_clock::now();
  const TTerminalSize Size = FSize();
  FOut << FPainter.Paint(LayoutPanel(Content(), Size), Size) << std::flush;
}

void TDisplay::Pace(std::stop_token Stop) {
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
    CheckOutput();
  }
}

void TDisplay::LeaveScreen() {
  if (!FScreen.Leave(FOut)) {
    return;
  }
  for (const auto& E : std::exchange(FHeldErrors, {})) {
    std::cerr << "solvane: " << Printable(E) << std::endl;
  }
}

// A text of several lines goes on indented, so that every line shows whose it is.
void TDisplay::Line(const std::string& Text) {
  std::string Shown = Printable(Text);
  while (!Shown.empty() && Shown.back() == '\n') {
    Shown.pop_back();
  }
  for (auto At = Shown.find('\n'); At != std::string::npos; At = Shown.find('\n', At + 1)) {
    Shown.insert(At + 1, "    ");
  }
  FOut << Shown << std::endl;
  FLastLine = Text;
  InstrumentLine();
}

// The instrument changes with the check's commands as well as the engineer's
// hands: without the panel, a line whenever it looks different.
void TDisplay::InstrumentLine() {
  if (FPanel || !FInstrumentView) {
    return;
  }
  std::string Now = FInstrumentView();
  if (Now != FShownInstrument) {
    FOut << "  instrument: " << Printable(Now) << std::endl;
    FShownInstrument = std::move(Now);
    FLastLine.clear();
  }
}

void TDisplay::LineOnChange(const std::string& Key, const std::string& Text) {
  auto& Shown = FShownLines[Key];
  if (Shown != Text) {
    Shown = Text;
    Line(Text);
  }
}

// Progress is worth a line at each tenth of the way and at its end.
void TDisplay::ProgressLine(int Step) {
  if (!FShownProgress || Step / 10 != *FShownProgress / 10) {
    FShownProgress = Step;
    Line("  progress " + std::to_string(Step) + " %");
  }
}

void TDisplay::AddMessage(std::string Text) {
  Keep(FMessages, std::move(Text), MaxMessages);
}

void TDisplay::SetInstrumentView(std::function<std::string()> View) {
  const TDrawing G(*this);
  FInstrumentView = std::move(View);
  Changed();
}

void TDisplay::Refresh() {
  const TDrawing G(*this);
  Changed();  // without the panel, the drawing's end shows the instrument
}

void TDisplay::Value(const std::string& Name, const TVariant& Value) {
  const TDrawing G(*this);
  const std::string Text = VariantToText(Value);
  if (const auto Field = Property::DisplayFieldOf(Name)) {
    FFields[Field->Field] = {Text, Field->Failed};
    if (!FPanel) {
      LineOnChange(
          "field " + std::to_string(Field->Field),
          "  " + FieldLabel(Field->Field) + ": " + Text + (Field->Failed ? "   << FAILED" : ""));
    }
  } else if (Name == Property::EnableProgress) {
    FProgress = Property::IsOn(Value) ? std::optional<int>(0) : std::nullopt;
    FShownProgress.reset();
  } else if (Name == Property::ProgressStep) {
    const auto* Step = std::get_if<std::int64_t>(&Value);
    FProgress = Step != nullptr ? static_cast<int>(*Step) : std::atoi(Text.c_str());
    if (!FPanel) {
      ProgressLine(*FProgress);
    }
  } else if (Name == Property::EnableBarcodeScanning) {
    if (!FPanel) {
      LineOnChange(Name, "  barcode scanning on");
    }
  } else if (Name == Property::ModuleState) {
    FModuleState = Text;
    if (!FPanel) {
      LineOnChange(Name, "  " + ModuleStateLabel() + ": " + Text);
    }
  } else if (!FPanel) {
    LineOnChange(Name, "  " + Name + " = " + Text);
  }
  Changed();
}

void TDisplay::Instruction(int Id, const std::string& Text) {
  const TDrawing G(*this);
  FInstruction = Text;
  FInstructionDone = false;
  FPanel ? Changed()
         : LineOnChange("instruction", "[instruction " + std::to_string(Id) + "] " + Text);
}

void TDisplay::Message(const std::string& Text) {
  const TDrawing G(*this);
  AddMessage(Text);
  FPanel ? Changed() : Line("  message: " + Text);
}

void TDisplay::Trace(int Level, const std::string& Text) {
  const TDrawing G(*this);
  if (FPanel) {
    // Every level is kept, so that the engineer can lower the filter while running.
    Keep(FTraces, {Level, Text}, MaxTraces);
    if (Level >= FMinTraceLevel) {
      Changed();
    }
  } else if (Level >= FMinTraceLevel) {
    Line(OneLine("  trace " + std::to_string(Level) + ": " + Printable(Text), FSize().Columns));
  }
}

void TDisplay::Prompt(const engine::TQuestion& Question) {
  const TDrawing G(*this);
  FPrompt = Question;
  if (FStatus == JudgementStatus && Question.Kind != engine::JudgementQuestion().Kind) {
    FStatus = JudgedStatus;  // a question after the judgement: it was given
  }
  const std::string Asked = "? " + engine::TerminalLine(Question);
  if (FPanel) {
    Changed();
  } else if (FLastLine != Asked) {  // asked again with nothing in between
    Line(Asked);
  }
}

void TDisplay::ClearPrompt() {
  const TDrawing G(*this);
  FPrompt.reset();
  Changed();
}

void TDisplay::Beep(int Frequency, int DurationMs) {
  const TDrawing G(*this);
  FOut << '\a';
  if (!FPanel) {
    Line("  *beep* " + std::to_string(Frequency) + " Hz, " + std::to_string(DurationMs) + " ms");
  } else {
    AddMessage("*beep* " + std::to_string(Frequency) + " Hz");
    Changed();
  }
}

void TDisplay::Scanned(const std::string& Code) {
  const TDrawing G(*this);
  FScanned = Code;
  FPanel ? Changed() : Line("  scanned barcode: " + Code);
}

void TDisplay::Verdict(bool Passed) {
  const TDrawing G(*this);
  FStatus = Passed ? OutcomeWord::Passed : OutcomeWord::Failed;
  FStatusPassed = Passed;
  FInstructionDone = true;
  FPanel ? Changed() : Line(std::string("== verdict: ") + FStatus);
}

void TDisplay::AwaitJudgement() {
  const TDrawing G(*this);
  FStatus = JudgementStatus;
  FInstructionDone = true;
  Changed();
}

void TDisplay::Note(const std::string& Text) {
  const TDrawing G(*this);
  AddMessage(Text);
  FPanel ? Changed() : Line("-- " + Text);
}

void TDisplay::Error(const std::string& Text) {
  Note(Text);
  const std::lock_guard G(FMutex);
  if (FPanel && !FEnded) {
    FHeldErrors.push_back(Text);  // the alternate screen would take it away
  } else {
    std::cerr << "solvane: " << Printable(Text) << std::endl;
  }
}

void TDisplay::ErrorDialog(const std::string& Text) {
  const TDrawing G(*this);
  AddMessage("ERROR: " + Text);
  FPanel ? Changed() : Line("!! error dialog: " + Text);
}

void TDisplay::JobState(int State) {
  const TDrawing G(*this);
  // The state byte means something to the engineer only as what went wrong.
  std::string Text = "job state " + std::to_string(State);
  if (State == JobStateTimerFailed) {
    Text = "the check's timed work failed (" + Text + ")";
  }
  AddMessage(Text);
  FPanel ? Changed() : Line("-- " + Text);
}

void TDisplay::Object(const std::vector<std::string>& Lines) {
  const TDrawing G(*this);
  FObject = Lines;
  if (FPanel) {
    Changed();
    return;
  }
  for (const auto& L : Lines) {
    Line("  [object] " + L);
  }
}

void TDisplay::Filters(const std::vector<std::string>& Table) {
  {
    const std::lock_guard G(FMutex);
    FFilterTable = true;
  }
  Object(Table);
}

void TDisplay::Typing(const std::string& Input) {
  const TDrawing G(*this);
  FInput = Input;
  if (FPanel && !FEnded) {
    Draw();  // what the engineer types shows at once
  }
}

void TDisplay::TurnPage() {
  const TDrawing G(*this);
  ++FObjectPage;
  Changed();
}

void TDisplay::TraceLevel(int Level) {
  const TDrawing G(*this);
  FMinTraceLevel = Level;
  const std::string Text = "traces of level " + std::to_string(Level) + " and up are shown";
  AddMessage(Text);
  FPanel ? Changed() : Line("-- " + Text);
}

// Called from the record's sink, where ending the run over lost output would
// write to the record: the next drawing tells of it instead.
void TDisplay::Given(const std::string& Token) {
  const std::lock_guard G(FMutex);
  std::string Argument;
  // A hand action is acknowledged by the run itself.
  if (!FPanel && FEcho && engine::FindHandAction(Token, Argument) == nullptr) {
    Line("> " + Token);
  }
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
  if (FPanel && FPending) {
    Draw();  // the last state before the ending
  }
  FPrompt.reset();
  FInput.clear();
  FProgress.reset();
  FStatus = engine::OutcomeText(E.Outcome);
  FStatusOpen = false;
  FInstructionDone = true;
  FStatusPassed = engine::ExitStatus(E.Outcome) == engine::ExitPassed;
  FEnding = EndingLines(E);
  if (!FPanel) {
    for (const auto& L : FEnding) {
      Line(L);
    }
    return;
  }
  FEnded = true;
  // The last screen goes to the normal screen, where it stays.
  const auto Lines = LayoutPanel(Content(), FSize());
  LeaveScreen();
  for (const auto& L : Lines) {
    FOut << FPainter.Styled(L) << "\n";
  }
  FOut << std::flush;
}

void TDisplay::SetVisitProgress(const std::string& Progress) {
  const TDrawing G(*this);
  FVisitProgress = Progress;
  FPanel ? Changed() : Line("-- " + Progress);
}

// What may be typed besides the answers the question names: the waits, the end,
// the hand actions that fit the check and what the terminal answers itself.
std::string TDisplay::Hint() const {
  if (!FEnding.empty()) {
    return "";
  }
  if (FStatus == JudgementStatus || FStatus == JudgedStatus) {
    return std::string("  also: ") + TerminalInputs;  // the check is over: nothing else applies
  }
  std::string Inputs = "wait:S";
  if (!FPrompt || !FPrompt->Offers("end")) {
    Inputs += ", end";
  }
  for (const auto& Form : HandActionsFor(FEntry)) {
    Inputs += ", " + Form;
  }
  if (FFilterTable) {
    Inputs += std::string(
                  ", filter:exP.FIELD=N, filter:emP.FIELD=N, filter:set.FIELD=N (the "
                  "table's columns name the fields, e.g. filter:ex3.") +
              FilterFieldName::WaveLength + "=575)";
  }
  Inputs += std::string(", ") + TerminalInputs;
  return !FPrompt ? "  Nothing is asked now; you may type " + Inputs : "  also: " + Inputs;
}

// The instruction in force; once the check has given its verdict, the last one
// marked done; before the first, what the check is for.
void TDisplay::SetInstruction(TPanelContent& C) const {
  if (FInstruction.empty() && FEntry != nullptr && !FEntry->Purpose.empty()) {
    C.InstructionLabel = "Purpose";
    C.Instruction = Printable(FEntry->Purpose);
    return;
  }
  C.Instruction = Printable(FInstruction);
  if (FInstructionDone && !FInstruction.empty()) {
    C.InstructionLabel = "Done";
  }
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
    C.State.push_back(ModuleStateLabel() + ": " + Printable(FModuleState));
  }
  if (!FScanned.empty()) {
    C.State.push_back("Scanned barcode: " + Printable(FScanned));
  }
  SetInstruction(C);
  for (const auto& [Field, Value] : FFields) {
    C.Fields.push_back({Printable(FieldLabel(Field)), Printable(Value.Text), Value.Failed});
  }
  C.Progress = FProgress;
  for (const auto& L : FObject) {
    C.Object.push_back(Printable(L));
  }
  C.ObjectPage = FObjectPage;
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
  C.StatusStyle = FStatusPassed ? TLineStyle::Passed
                  : FStatusOpen ? TLineStyle::Normal
                                : TLineStyle::Failed;
  C.Ending = FEnding;
  C.Prompt = FPrompt ? Printable(engine::TerminalLine(*FPrompt)) : "";
  C.Hint = Hint();
  C.Input = Printable(FInput);
  return C;
}

}  // namespace solvane::host
