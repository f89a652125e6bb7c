#pragma once

// The station object: what a page shows besides the record, kept as the run
// goes (the run and its checks, the open question, the instrument, the last
// note). Thread-safe; every change calls OnChange (the hub wakes the pages).

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Question.h"

namespace solvane::server {

using TJson = nlohmann::ordered_json;

// Where a check of the run stands: it waits for its turn, runs, is over (its
// outcome came), or did not run at all.
enum class TCheckState { Waiting, Running, Over, Skipped };

struct TBoardCheck {
  int N = 1;
  std::string ClassName;
  int Number = 0;
  std::string Title;
  TCheckState State = TCheckState::Waiting;
  // The outcome's word, once over ("PASSED WITH INSTRUMENT ERRORS" for a pass
  // with them), or "SKIPPED".
  std::optional<std::string> Outcome;
  // How it ended as the engine computed it (the record's exit line's fields)
  // and the outcome's title; null while not over.
  TJson Result = nullptr;
  std::optional<std::string> Record;  // its address under /files, once it began
};

struct TBoardRun {
  int Id = 0;
  std::string Kind;   // "check" or "visit"
  std::string Title;  // what runs: the check's title, or the visit's plan
  bool Over = false;
  std::optional<std::string> Outcome;  // the word, once over
  std::string Reason;
  TJson Result = nullptr;             // a single check's, as its checks' Result
  std::string Progress;               // a visit's: "check 3 of 13; so far 2 PASSED"
  std::optional<std::string> Report;  // its address, once written
  // A visit's place in the service history: {"kept", "serial", "address",
  // "text"}, "kept" null while the keeping is under way, then true or false;
  // null for a single check or a station without a history.
  TJson History = nullptr;
  std::vector<TBoardCheck> Checks;
  int Current = 1;
};

struct TBoardInstrument {
  std::string Text;
  TJson Parts = TJson::object();
  bool operator==(const TBoardInstrument&) const = default;
};

// What a station shows that does not change: the grace and the clock's scale.
struct TBoardSettings {
  double GraceSeconds = 30;
  TJson TimeScale = 1;
  int TraceLevel = 0;  // the traces the page shows at first: this level and up
};

class TStationBoard {
 public:
  TStationBoard(TBoardSettings Settings, std::function<void()> OnChange)
      : FSettings(std::move(Settings)), FOnChange(std::move(OnChange)) {}

  void BeginRun(TBoardRun Run);
  // Changes the run in progress (or the last one).
  void UpdateRun(const std::function<void(TBoardRun&)>& Change);
  // Changes the run Id when the board still shows it; false when another run
  // took its place (or none was shown).
  bool UpdateRunOf(int Id, const std::function<void(TBoardRun&)>& Change);
  void Prompt(engine::TQuestion Question);
  void ClearPrompt();
  void Instrument(TBoardInstrument Now);
  void Note(const std::string& Text);

  // The station object for a page.
  TJson Json(bool Driver, bool Driven) const;
  // The station in a word, for the list of instruments: "idle" or "running",
  // what runs (or ran last) and how the last run ended.
  TJson Summary() const;

 private:
  void Changed();

  const TBoardSettings FSettings;
  std::function<void()> FOnChange;
  mutable std::mutex FMutex;
  std::optional<TBoardRun> FRun;
  std::optional<engine::TQuestion> FPrompt;
  TBoardInstrument FInstrument;
  std::string FNote;
};

}  // namespace solvane::server
