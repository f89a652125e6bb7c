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

namespace solvane::server {

using TJson = nlohmann::ordered_json;

struct TBoardCheck {
  int N = 1;
  std::string ClassName;
  int Number = 0;
  std::string Title;
  std::optional<std::string> Outcome;  // none: not over
  std::string Record;                  // its address under /files
};

struct TBoardRun {
  int Id = 0;
  std::string Kind;  // "check" or "visit"
  bool Over = false;
  std::optional<std::string> Outcome;
  std::string Reason;
  std::optional<std::string> Report;  // its address, once written
  std::vector<TBoardCheck> Checks;
  int Current = 1;
};

struct TBoardPrompt {
  std::string Kind;
  std::string Question;
  std::vector<int> Buttons;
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
  // The kind of the question the record names next ("prompt" lines).
  void PromptKind(const std::string& Kind);
  void Prompt(const std::string& Question, std::vector<int> Buttons);
  void ClearPrompt();
  void Instrument(TBoardInstrument Now);
  void Note(const std::string& Text);

  // The station object for a page.
  TJson Json(bool Driver, bool Driven) const;

 private:
  void Changed();

  const TBoardSettings FSettings;
  std::function<void()> FOnChange;
  mutable std::mutex FMutex;
  std::optional<TBoardRun> FRun;
  std::optional<TBoardPrompt> FPrompt;
  std::string FPendingKind;
  TBoardInstrument FInstrument;
  std::string FNote;
};

}  // namespace solvane::server
