#include "server/StationBoard.h"

namespace solvane::server {

namespace {

TJson Optional(const std::optional<std::string>& Text) {
  return Text ? TJson(*Text) : TJson(nullptr);
}

TJson RunJson(const TBoardRun& Run) {
  TJson Checks = TJson::array();
  std::string Record;
  for (const auto& C : Run.Checks) {
    Checks.push_back({{"n", C.N},
                      {"class", C.ClassName},
                      {"number", C.Number},
                      {"title", C.Title},
                      {"outcome", Optional(C.Outcome)},
                      {"record", C.Record}});
    if (C.N == Run.Current) {
      Record = C.Record;
    }
  }
  return {{"id", Run.Id},
          {"kind", Run.Kind},
          {"state", Run.Over ? "over" : "running"},
          {"outcome", Optional(Run.Outcome)},
          {"reason", Run.Reason},
          {"record", Record},
          {"report", Optional(Run.Report)},
          {"checks", std::move(Checks)},
          {"current", Run.Current}};
}

}  // namespace

void TStationBoard::BeginRun(TBoardRun Run) {
  {
    std::lock_guard G(FMutex);
    FRun = std::move(Run);
    FPrompt.reset();
    FPendingKind.clear();
    FNote.clear();
  }
  Changed();
}

void TStationBoard::UpdateRun(const std::function<void(TBoardRun&)>& Change) {
  {
    std::lock_guard G(FMutex);
    if (!FRun) {
      return;
    }
    Change(*FRun);
  }
  Changed();
}

void TStationBoard::PromptKind(const std::string& Kind) {
  std::lock_guard G(FMutex);
  FPendingKind = Kind;
}

void TStationBoard::Prompt(const std::string& Question, std::vector<int> Buttons) {
  {
    std::lock_guard G(FMutex);
    // A question the record names no kind for only waits for the end (or a repeat).
    std::string Kind = FPendingKind.empty() ? std::string("repeat") : FPendingKind;
    FPendingKind.clear();
    if (Kind != "selection") {
      Buttons.clear();
    }
    FPrompt = TBoardPrompt{std::move(Kind), Question, std::move(Buttons)};
  }
  Changed();
}

void TStationBoard::ClearPrompt() {
  {
    std::lock_guard G(FMutex);
    if (!FPrompt) {
      return;
    }
    FPrompt.reset();
  }
  Changed();
}

void TStationBoard::Instrument(TBoardInstrument Now) {
  {
    std::lock_guard G(FMutex);
    if (Now == FInstrument) {
      return;
    }
    FInstrument = std::move(Now);
  }
  Changed();
}

void TStationBoard::Note(const std::string& Text) {
  {
    std::lock_guard G(FMutex);
    FNote = Text;
  }
  Changed();
}

TJson TStationBoard::Json(bool Driver, bool Driven) const {
  std::lock_guard G(FMutex);
  TJson Prompt = nullptr;
  if (FPrompt) {
    Prompt = {
        {"kind", FPrompt->Kind}, {"question", FPrompt->Question}, {"buttons", FPrompt->Buttons}};
  }
  return {{"run", FRun ? RunJson(*FRun) : TJson(nullptr)},
          {"driver", Driver},
          {"driven", Driven},
          {"prompt", std::move(Prompt)},
          {"instrument", {{"text", FInstrument.Text}, {"parts", FInstrument.Parts}}},
          {"note", FNote},
          {"grace_s", FSettings.GraceSeconds},
          {"time_scale", FSettings.TimeScale},
          {"trace_level", FSettings.TraceLevel}};
}

void TStationBoard::Changed() {
  if (FOnChange) {
    FOnChange();
  }
}

}  // namespace solvane::server
