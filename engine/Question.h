#pragma once

// What the engine asks the engineer, as one value: built once where the
// question arises, recorded as it is, drawn by the terminal and sent to the
// station's page as JSON. Nobody takes the question apart again.
//
//   const TQuestion Q = NextStepQuestion();
//   Recorder.Prompt(Q);               // {"event":"prompt","kind":"next",...}
//   View.Prompt(Q);                   // "? Go on with the next step? [next | end]"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "platform/jobs/Subject.h"

namespace solvane::engine {

// An input that answers a question: what is typed or sent, and what a button
// for it says.
struct TQuestionInput {
  std::string Token;    // "next", "yes", "5", "end"; "CODE" for a scanned code
  std::string Caption;  // "Next step", "Fan 0 slow"

  bool operator==(const TQuestionInput&) const = default;
};

struct TQuestion {
  // The record's word for it: "next", "next-signal", "yesno", "selection",
  // "scan", "judgement", "repeat", "until-ended".
  std::string Kind;
  // The question itself, without its inputs.
  std::string Text;
  // The inputs that answer it, in the order offered.
  std::vector<TQuestionInput> Inputs;
  // What may be typed besides them, in words (the judgement's note); empty: nothing.
  std::string Besides;

  bool operator==(const TQuestion&) const = default;
  // Whether Token is one of the inputs offered.
  bool Offers(const std::string& Token) const;
};

// The questions the engine asks. A check's own question (next step, yes/no, a
// button) comes with the check's buttons from its catalogue entry (none: any).
TQuestion CheckQuestion(TPromptKind Kind, const TCatalogueEntry* Entry);
TQuestion ScanQuestion();
TQuestion JudgementQuestion();
TQuestion RepeatQuestion();
TQuestion UntilEndedQuestion();

// "Go on with the next step? [next | end]": the question as the terminal asks it.
std::string TerminalLine(const TQuestion& Question);
// {"kind":…,"question":…,"inputs":[{"token":…,"caption":…}],"besides":…}: as the
// record keeps it and the station sends it.
nlohmann::ordered_json QuestionJson(const TQuestion& Question);

}  // namespace solvane::engine
