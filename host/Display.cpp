#include "host/Display.h"

#include <cstdio>

#include "framework/Properties.h"

namespace solvane::host {

namespace {
constexpr std::size_t MaxMessages = 4;
constexpr std::size_t MaxTraces = 8;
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

std::string Printable(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      continue;
    }
    Out += Text[I];
  }
  return Out;
}
}  // namespace

TDisplay::TDisplay(std::ostream& Out, bool Panel, int MinTraceLevel, std::string Title,
                   const engine::TCatalogueEntry* Entry)
    : FOut(Out),
      FPanel(Panel),
      FMinTraceLevel(MinTraceLevel),
      FTitle(std::move(Title)),
      FEntry(Entry) {
  std::lock_guard G(FMutex);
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
  std::lock_guard G(FMutex);
  FInstrumentView = std::move(View);
  if (FPanel) {
    Redraw();
  }
}

void TDisplay::Refresh() {
  std::lock_guard G(FMutex);
  if (FPanel) {
    Redraw();
  } else if (FInstrumentView && FInstrumentView() != FShownInstrument) {
    FShownInstrument = FInstrumentView();
    FOut << "  instrument: " << FShownInstrument << std::endl;
  }
}

void TDisplay::Value(const std::string& Name, const TVariant& Value) {
  std::lock_guard G(FMutex);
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
  std::lock_guard G(FMutex);
  FInstruction = Text;
  FPanel ? Redraw() : Line("[instruction " + std::to_string(Id) + "] " + Text);
}

void TDisplay::Message(const std::string& Text) {
  std::lock_guard G(FMutex);
  Keep(FMessages, Text, MaxMessages);
  FPanel ? Redraw() : Line("> " + Text);
}

void TDisplay::Trace(int Level, const std::string& Text) {
  if (Level < FMinTraceLevel) {
    return;
  }
  std::lock_guard G(FMutex);
  const std::string Entry = "trace " + std::to_string(Level) + ": " + Text;
  Keep(FTraces, Entry, MaxTraces);
  FPanel ? Redraw() : Line("  " + Entry);
}

void TDisplay::Prompt(const std::string& Question) {
  std::lock_guard G(FMutex);
  FPrompt = Question;
  FPanel ? Redraw() : Line("? " + Question);
}

void TDisplay::ClearPrompt() {
  std::lock_guard G(FMutex);
  FPrompt.clear();
  if (FPanel) {
    Redraw();
  }
}

void TDisplay::Beep(int Frequency, int DurationMs) {
  std::lock_guard G(FMutex);
  FOut << '\a';
  if (!FPanel) {
    Line("  *beep* " + std::to_string(Frequency) + " Hz, " + std::to_string(DurationMs) + " ms");
  } else {
    Keep(FMessages, "*beep* " + std::to_string(Frequency) + " Hz", MaxMessages);
    Redraw();
  }
}

void TDisplay::Scanned(const std::string& Code) {
  std::lock_guard G(FMutex);
  FScanned = Code;
  FPanel ? Redraw() : Line("  scanned barcode: " + Code);
}

void TDisplay::Verdict(bool Passed) {
  std::lock_guard G(FMutex);
  FStatus = Passed ? "PASSED" : "FAILED";
  FPanel ? Redraw() : Line(std::string("== verdict: ") + FStatus);
}

void TDisplay::Note(const std::string& Text) {
  std::lock_guard G(FMutex);
  Keep(FMessages, Text, MaxMessages);
  FPanel ? Redraw() : Line("-- " + Text);
}

void TDisplay::ErrorDialog(const std::string& Text) {
  std::lock_guard G(FMutex);
  Keep(FMessages, "ERROR: " + Text, MaxMessages);
  FPanel ? Redraw() : Line("!! error dialog: " + Text);
}

void TDisplay::JobState(int State) {
  std::lock_guard G(FMutex);
  Keep(FMessages, "job state " + std::to_string(State), MaxMessages);
  FPanel ? Redraw() : Line("-- job state " + std::to_string(State));
}

void TDisplay::Object(const std::vector<std::string>& Lines) {
  std::lock_guard G(FMutex);
  FObject = Lines;
  if (FPanel) {
    Redraw();
    return;
  }
  for (const auto& L : Lines) {
    Line("  [object] " + L);
  }
}

void TDisplay::Redraw() {
  std::string S = "\033[H\033[2J";
  S += std::string(Bold) + FTitle + Plain + "\n";
  S += std::string(60, '-') + "\n";
  if (!FModuleState.empty()) {
    S += "Module state: " + FModuleState + "\n";
  }
  if (!FScanned.empty()) {
    S += "Scanned barcode: " + Printable(FScanned) + "\n";
  }
  if (FInstrumentView) {
    S += "Instrument: " + FInstrumentView() + "\n";
  }
  S += "Instruction: " + (FInstruction.empty() ? std::string("-") : Printable(FInstruction)) +
       "\n\n";
  for (const auto& [Field, Value] : FFields) {
    char Label[64];
    std::snprintf(Label, sizeof Label, "  %-28s ", FieldLabel(Field).c_str());
    S += Label;
    S += Value.Failed ? std::string(Red) + Value.Text + "  FAILED" + Plain : Value.Text;
    S += "\n";
  }
  if (FProgress) {
    const int Filled = *FProgress / 5;
    S += "\n  Progress [" + std::string(static_cast<std::size_t>(Filled), '#') +
         std::string(static_cast<std::size_t>(20 - Filled), '.') + "] " +
         std::to_string(*FProgress) + " %\n";
  }
  if (!FObject.empty()) {
    S += "\n";
    for (const auto& L : FObject) {
      S += "  " + Printable(L) + "\n";
    }
  }
  S += "\nMessages:\n";
  for (const auto& M : FMessages) {
    S += "  " + Printable(M) + "\n";
  }
  S += "\nTrace (level " + std::to_string(FMinTraceLevel) + " and above):\n";
  for (const auto& T : FTraces) {
    S += "  " + Printable(T) + "\n";
  }
  const char* Colour = FStatus == "PASSED" ? Green : (FStatus == "FAILED" ? Red : "");
  S += "\nStatus: " + std::string(Colour) + FStatus + Plain + "\n";
  if (!FPrompt.empty()) {
    S += std::string(Bold) + "? " + FPrompt + Plain + "\n> ";
  }
  FOut << S << std::flush;
}

}  // namespace solvane::host
