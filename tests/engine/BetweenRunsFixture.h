#pragma once

// What the engine's small units of a run talk to, kept as lines: a view that
// notes what it was told, a recorder whose record is kept, and a source of
// inputs (typed by a person or scripted) given one after the other.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/Answers.h"
#include "engine/BetweenRuns.h"
#include "engine/EngineerSource.h"
#include "engine/Recorder.h"
#include "engine/RunView.h"
#include "platform/jobs/Clock.h"

namespace solvane::engine {

// Keeps "prompt <kind>", "clear", "note <text>", "error <text>", "await judgement".
class TNotedView final : public IRunView {
 public:
  void Value(const std::string&, const TVariant&) override {}
  void Instruction(int, const std::string&) override {}
  void Message(const std::string&) override {}
  void Trace(int, const std::string&) override {}
  void Prompt(const TQuestion& Question) override { Lines.push_back("prompt " + Question.Kind); }
  void ClearPrompt() override { Lines.push_back("clear"); }
  void Beep(int, int) override {}
  void Scanned(const std::string&) override {}
  void Verdict(bool) override {}
  void AwaitJudgement() override { Lines.push_back("await judgement"); }
  void Note(const std::string& Text) override { Lines.push_back("note " + Text); }
  void Error(const std::string& Text) override { Lines.push_back("error " + Text); }
  void ErrorDialog(const std::string&) override {}
  void JobState(int) override {}
  void Object(const std::vector<std::string>&) override {}
  void Refresh() override {}

  std::vector<std::string> Lines;
};

// The record's events as "event" or "event detail" (an answer's token, a
// judgement's word, a prompt's kind, an error's text).
class TKeptRecord {
 public:
  TKeptRecord() {
    Recorder.AddSink([this](const TRecordLine& Line) {
      const std::string Event = Line["event"];
      std::string Detail;
      for (const char* Key : {"token", "judgement", "kind", "text", "reason"}) {
        if (Line.contains(Key) && Line[Key].is_string()) {
          Detail = Line[Key].get<std::string>();
          break;
        }
      }
      Events.push_back(Detail.empty() ? Event : Event + " " + Detail);
    });
  }
  TVirtualClock Clock;
  TRecorder Recorder{Clock};
  std::vector<std::string> Events;
};

// Inputs between runs, one after the other; a person's or a script's.
class TGivenInputs final : public IEngineerSource {
 public:
  TGivenInputs(const std::vector<std::string>& Tokens, bool IsScripted) : FScripted(IsScripted) {
    for (const auto& Token : Tokens) {
      FInputs.push_back(ParseAnswer(Token));
    }
  }
  std::optional<TAnswer> Next(const TSourceContext&) override { return Take(); }
  std::optional<TAnswer> Take() {
    if (FInputs.empty()) {
      return std::nullopt;
    }
    TAnswer Input = FInputs.front();
    FInputs.pop_front();
    return Input;
  }
  bool Scripted() const override { return FScripted; }
  TJudgement::TGiver Giver() const override {
    return FScripted ? TJudgement::TGiver::Script : TJudgement::TGiver::Engineer;
  }
  std::string ExhaustedReason() const override { return "answers exhausted"; }
  std::size_t Left() const { return FInputs.size(); }

 private:
  std::deque<TAnswer> FInputs;
  bool FScripted;
};

// The parts between runs over the fixture's view, record and inputs: the held
// input comes first, as the engine's feed gives it.
struct TBetweenRunsFixture {
  TBetweenRunsFixture(const std::vector<std::string>& Tokens, bool Scripted)
      : Inputs(Tokens, Scripted) {}
  TBetweenRuns Parts() {
    return {View, Record.Recorder, Inputs, Held, [this]() -> std::optional<TAnswer> {
              if (Held) {
                return std::exchange(Held, std::nullopt);
              }
              return Inputs.Take();
            }};
  }
  TNotedView View;
  TKeptRecord Record;
  TGivenInputs Inputs;
  std::optional<TAnswer> Held;
};

}  // namespace solvane::engine
