#include "host/LineRenderer.h"

#include <iostream>
#include <limits>

#include "engine/HandActions.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/TerminalText.h"

namespace solvane::host {

TLineRenderer::TLineRenderer(std::ostream& Out, const TDisplayState& State, bool Echo,
                             TSizeSource Size)
    : FOut(Out), FState(State), FEcho(Echo), FSize(std::move(Size)) {}

// The instrument changes with the check's commands as well as the engineer's
// hands: after each event, a line whenever it looks different. An input given
// is told from the record's sink, where the instrument is not looked at.
void TLineRenderer::Show(const TDisplayEvent& Event) {
  std::visit([this](const auto& E) { Take(E); }, Event);
  if (!std::holds_alternative<TInputGiven>(Event)) {
    InstrumentLine();
  }
}

void TLineRenderer::Take(const TRunStarted&) {
  const auto& T = FState.Title;
  Line("== " + TitleLine(T.Text, T.ClassName, T.Number, std::numeric_limits<int>::max()));
}

void TLineRenderer::Take(const TFieldShown& E) {
  LineOnChange("field " + std::to_string(E.Field), "  " + FState.FieldLabel(E.Field) + ": " +
                                                       E.Text + (E.Failed ? "   << FAILED" : ""));
}

void TLineRenderer::Take(const TProgressSwitched&) {
  FShownProgress.reset();
}

// Progress is worth a line at each tenth of the way and at its end.
void TLineRenderer::Take(const TProgressStep& E) {
  if (!FShownProgress || E.Step / 10 != *FShownProgress / 10) {
    FShownProgress = E.Step;
    Line("  progress " + std::to_string(E.Step) + " %");
  }
}

void TLineRenderer::Take(const TBarcodeScanningSwitched&) {
  LineOnChange(Property::EnableBarcodeScanning, "  barcode scanning on");
}

void TLineRenderer::Take(const TModuleStateShown& E) {
  LineOnChange(Property::ModuleState, "  " + FState.ModuleStateLabel() + ": " + E.Text);
}

void TLineRenderer::Take(const TValueShown& E) {
  LineOnChange(E.Name, "  " + E.Name + " = " + E.Text);
}

void TLineRenderer::Take(const TInstructionGiven& E) {
  LineOnChange("instruction", "[instruction " + std::to_string(E.Id) + "] " + E.Text);
}

void TLineRenderer::Take(const TMessageShown& E) {
  Line("  message: " + E.Text);
}

void TLineRenderer::Take(const TTraceWritten& E) {
  if (E.Level >= FState.MinTraceLevel) {
    Line(OneLine("  trace " + std::to_string(E.Level) + ": " + Printable(E.Text), FSize().Columns));
  }
}

void TLineRenderer::Take(const TQuestionAsked& E) {
  const std::string Asked = "? " + engine::TerminalLine(E.Question);
  if (FLastLine != Asked) {  // asked again with nothing in between
    Line(Asked);
  }
}

void TLineRenderer::Take(const TBeeped& E) {
  Line("  *beep* " + std::to_string(E.Frequency) + " Hz, " + std::to_string(E.DurationMs) + " ms");
}

void TLineRenderer::Take(const TBarcodeScanned& E) {
  Line("  scanned barcode: " + E.Code);
}

void TLineRenderer::Take(const TVerdictGiven&) {
  Line("== verdict: " + FState.StatusText());
}

void TLineRenderer::Take(const TNoted& E) {
  Line("-- " + E.Text);
}

void TLineRenderer::Take(const TErrorRaised& E) {
  Line("-- " + E.Text);
  WriteError(E.Text);
}

void TLineRenderer::Take(const TErrorDialogShown& E) {
  Line("!! error dialog: " + E.Text);
}

void TLineRenderer::Take(const TObjectShown& E) {
  for (const auto& L : E.Lines) {
    Line("  [object] " + L);
  }
}

void TLineRenderer::Take(const TTraceLevelSet& E) {
  Line("-- " + TraceLevelNote(E.Level));
}

// A hand action is acknowledged by the run itself.
void TLineRenderer::Take(const TInputGiven& E) {
  std::string Argument;
  if (FEcho && engine::FindHandAction(E.Token, Argument) == nullptr) {
    Line("> " + E.Token);
  }
}

void TLineRenderer::Take(const TVisitProgressShown& E) {
  Line("-- " + E.Progress);
}

// The last lines fit the terminal as the panel's would: a long record path
// goes on below, broken at a '/'.
void TLineRenderer::Take(const TRunEnded&) {
  for (const auto& L : FState.Ending) {
    for (const auto& Folded : FoldGoingOnUnder(Printable(L), FSize().Columns)) {
      FOut << Folded << std::endl;
    }
    FLastLine = L;
  }
  InstrumentLine();
}

// A text of several lines goes on indented, so that every line shows whose it is.
void TLineRenderer::Line(const std::string& Text) {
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

void TLineRenderer::LineOnChange(const std::string& Key, const std::string& Text) {
  auto& Shown = FShownLines[Key];
  if (Shown != Text) {
    Shown = Text;
    Line(Text);
  }
}

void TLineRenderer::InstrumentLine() {
  if (!FState.InstrumentView) {
    return;
  }
  std::string Now = FState.InstrumentView();
  if (Now != FShownInstrument) {
    FOut << "  instrument: " << Printable(Now) << std::endl;
    FShownInstrument = std::move(Now);
    FLastLine.clear();
  }
}

}  // namespace solvane::host
