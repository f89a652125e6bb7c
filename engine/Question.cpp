#include "engine/Question.h"

#include <algorithm>
#include <cctype>

namespace solvane::engine {

namespace {

// The inputs every question of a running check offers to end it.
const TQuestionInput EndCheck{"end", "End check"};

// A selection whose buttons the catalogue does not name takes any number.
const TQuestionInput AnyButton{"5..", ""};

bool IsNumber(const std::string& Token) {
  return !Token.empty() &&
         std::all_of(Token.begin(), Token.end(), [](unsigned char C) { return std::isdigit(C); });
}

}  // namespace

bool TQuestion::Offers(const std::string& Token) const {
  return std::any_of(Inputs.begin(), Inputs.end(),
                     [&](const TQuestionInput& I) { return I.Token == Token; });
}

TQuestion CheckQuestion(TPromptKind Kind, const TCatalogueEntry* Entry) {
  switch (Kind) {
    case TPromptKind::NextStep:
    case TPromptKind::NextStepSignal:
      return {PromptKindName(Kind), "Go on with the next step?", {{"next", "Next"}, EndCheck}, ""};
    case TPromptKind::YesNo:
      return {PromptKindName(Kind), "Your decision?", {{"yes", "Yes"}, {"no", "No"}, EndCheck}, ""};
    case TPromptKind::Selection: {
      TQuestion Q{PromptKindName(Kind), "Press a button", {}, ""};
      for (const auto& [Number, Label] :
           Entry != nullptr ? Entry->Buttons : std::map<int, std::string>{}) {
        Q.Inputs.push_back({std::to_string(Number), Label});
      }
      if (Q.Inputs.empty()) {
        Q.Inputs.push_back(AnyButton);
      }
      Q.Inputs.push_back(EndCheck);
      return Q;
    }
  }
  return {};
}

TQuestion ScanQuestion() {
  return {"scan",
          "Scan a barcode: type it, or scan:CODE; end the check when done",
          {{"CODE", ""}, EndCheck},
          ""};
}

TQuestion JudgementQuestion() {
  return {"judgement",
          "Did the instrument behave as the instruction describes?",
          {{"yes", "Yes"}, {"no", "No"}, {"skip", "Skip"}},
          "judge:no:NOTE"};
}

TQuestion RepeatQuestion() {
  return {"repeat", "Run the check again?", {{"repeat", "Run again"}, {"end", "Finish"}}, ""};
}

TQuestion UntilEndedQuestion() {
  return {
      "until-ended", "The check runs until you end it", {EndCheck, {"repeat", "Run again"}}, ""};
}

std::string TerminalLine(const TQuestion& Question) {
  std::string Line = Question.Text + " [";
  for (std::size_t I = 0; I < Question.Inputs.size(); ++I) {
    const auto& Input = Question.Inputs[I];
    const bool Numbered = IsNumber(Input.Token) && !Input.Caption.empty();
    Line += (I == 0 ? "" : " | ") + Input.Token + (Numbered ? " " + Input.Caption : "");
  }
  return Line + (Question.Besides.empty() ? "" : ", or " + Question.Besides) + "]";
}

nlohmann::ordered_json QuestionJson(const TQuestion& Question) {
  nlohmann::ordered_json Inputs = nlohmann::ordered_json::array();
  for (const auto& Input : Question.Inputs) {
    Inputs.push_back({{"token", Input.Token}, {"caption", Input.Caption}});
  }
  nlohmann::ordered_json Out = {
      {"kind", Question.Kind}, {"question", Question.Text}, {"inputs", std::move(Inputs)}};
  if (!Question.Besides.empty()) {
    Out["besides"] = Question.Besides;
  }
  return Out;
}

}  // namespace solvane::engine
