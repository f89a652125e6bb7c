#include "server/StationBoard.h"

#include <utility>

namespace solvane::server {

namespace {

TJson Optional(const std::optional<std::string>& Text) {
  return Text ? TJson(*Text) : TJson(nullptr);
}

const char* StateName(TCheckState State) {
  switch (State) {
    case TCheckState::Waiting:
      return "waiting";
    case TCheckState::Running:
      return "running";
    case TCheckState::Over:
      return "over";
    case TCheckState::Skipped:
      break;
  }
  return "skipped";
}

TJson CheckJson(const TBoardCheck& C) {
  return {{"n", C.N},           {"class", C.ClassName},        {"number", C.Number},
          {"title", C.Title},   {"state", StateName(C.State)}, {"outcome", Optional(C.Outcome)},
          {"result", C.Result}, {"record", Optional(C.Record)}};
}

TJson RunJson(const TBoardRun& Run) {
  TJson Checks = TJson::array();
  std::optional<std::string> Record;
  for (const auto& C : Run.Checks) {
    Checks.push_back(CheckJson(C));
    if (C.N == Run.Current) {
      Record = C.Record;
    }
  }
  return {{"id", Run.Id},
          {"kind", Run.Kind},
          {"state", Run.Over ? "over" : "running"},
          {"outcome", Optional(Run.Outcome)},
          {"reason", Run.Reason},
          {"result", Run.Result},
          {"progress", Run.Progress},
          {"record", Optional(Record)},
          {"report", Optional(Run.Report)},
          {"history", Run.History},
          {"checks", std::move(Checks)},
          {"current", Run.Current}};
}

}  // namespace

void TStationBoard::BeginRun(TBoardRun Run) {
  {
    std::lock_guard G(FMutex);
    FRun = std::move(Run);
    FPrompt.reset();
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

bool TStationBoard::UpdateRunOf(int Id, const std::function<void(TBoardRun&)>& Change) {
  {
    std::lock_guard G(FMutex);
    if (!FRun || FRun->Id != Id) {
      return false;
    }
    Change(*FRun);
  }
  Changed();
  return true;
}

void TStationBoard::Prompt(engine::TQuestion Question) {
  {
    std::lock_guard G(FMutex);
    FPrompt = std::move(Question);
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
  return {{"run", FRun ? RunJson(*FRun) : TJson(nullptr)},
          {"driver", Driver},
          {"driven", Driven},
          {"prompt", FPrompt ? engine::QuestionJson(*FPrompt) : TJson(nullptr)},
          {"instrument", {{"text", FInstrument.Text}, {"parts", FInstrument.Parts}}},
          {"note", FNote},
          {"grace_s", FSettings.GraceSeconds},
          {"time_scale", FSettings.TimeScale},
          {"trace_level", FSettings.TraceLevel}};
}

TJson TStationBoard::Summary() const {
  std::lock_guard G(FMutex);
  if (!FRun) {
    return {{"state", "idle"}, {"kind", nullptr}, {"title", nullptr}, {"outcome", nullptr}};
  }
  return {{"state", FRun->Over ? "idle" : "running"},
          {"kind", FRun->Kind},
          {"title", FRun->Title},
          {"outcome", Optional(FRun->Outcome)}};
}

void TStationBoard::Changed() {
  if (FOnChange) {
    FOnChange();
  }
}

}  // namespace solvane::server
