#include "engine/Question.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane::engine {
namespace {

using TOrderedJson = nlohmann::ordered_json;

struct TQuestionCase {
  const char* Name;
  TQuestion Question;
  const char* TerminalLine;
  const char* Json;
};

TCatalogueEntry Heater() {
  TCatalogueEntry Entry;
  Entry.Buttons = {{5, "Heater on"}, {6, "Heater off"}};
  return Entry;
}

// Each question once: the terminal's line and what the record and the station
// carry are drawn from the same value.
TEST(Question, EachKindIsTheSameQuestionAtTheTerminalAndAsJson) {
  const TCatalogueEntry Entry = Heater();
  const TQuestionCase Cases[] = {
      {"next", CheckQuestion(TPromptKind::NextStep, &Entry),
       "Go on with the next step? [next | end]",
       R"({"kind":"next","question":"Go on with the next step?","inputs":[
           {"token":"next","caption":"Next"},{"token":"end","caption":"End check"}]})"},
      {"next-signal", CheckQuestion(TPromptKind::NextStepSignal, nullptr),
       "Go on with the next step? [next | end]",
       R"({"kind":"next-signal","question":"Go on with the next step?","inputs":[
           {"token":"next","caption":"Next"},{"token":"end","caption":"End check"}]})"},
      {"yesno", CheckQuestion(TPromptKind::YesNo, &Entry), "Your decision? [yes | no | end]",
       R"({"kind":"yesno","question":"Your decision?","inputs":[{"token":"yes","caption":"Yes"},
           {"token":"no","caption":"No"},{"token":"end","caption":"End check"}]})"},
      {"selection", CheckQuestion(TPromptKind::Selection, &Entry),
       "Press a button [5 Heater on | 6 Heater off | end]",
       R"({"kind":"selection","question":"Press a button","inputs":[
           {"token":"5","caption":"Heater on"},{"token":"6","caption":"Heater off"},
           {"token":"end","caption":"End check"}]})"},
      {"selection of unnamed buttons", CheckQuestion(TPromptKind::Selection, nullptr),
       "Press a button [5.. | end]",
       R"({"kind":"selection","question":"Press a button","inputs":[{"token":"5..","caption":""},
           {"token":"end","caption":"End check"}]})"},
      {"scan", ScanQuestion(),
       "Scan a barcode: type it, or scan:CODE; end the check when done [CODE | end]",
       R"({"kind":"scan","question":"Scan a barcode: type it, or scan:CODE; end the check when done",
           "inputs":[{"token":"CODE","caption":""},{"token":"end","caption":"End check"}]})"},
      {"judgement", JudgementQuestion(),
       "Did the instrument behave as the instruction describes? [yes | no | skip, or "
       "judge:no:NOTE]",
       R"({"kind":"judgement","question":"Did the instrument behave as the instruction describes?",
           "inputs":[{"token":"yes","caption":"Yes"},{"token":"no","caption":"No"},
           {"token":"skip","caption":"Skip"}],"besides":"judge:no:NOTE"})"},
      {"repeat", RepeatQuestion(), "Run the check again? [repeat | end]",
       R"({"kind":"repeat","question":"Run the check again?","inputs":[
           {"token":"repeat","caption":"Run again"},{"token":"end","caption":"Finish"}]})"},
      {"until-ended", UntilEndedQuestion(), "The check runs until you end it [end | repeat]",
       R"({"kind":"until-ended","question":"The check runs until you end it","inputs":[
           {"token":"end","caption":"End check"},{"token":"repeat","caption":"Run again"}]})"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TerminalLine(Case.Question), Case.TerminalLine);
    EXPECT_EQ(QuestionJson(Case.Question), TOrderedJson::parse(Case.Json));
  }
}

TEST(Question, OffersItsInputs) {
  const TCatalogueEntry Entry = Heater();
  const TQuestion Selection = CheckQuestion(TPromptKind::Selection, &Entry);
  EXPECT_TRUE(Selection.Offers("end"));
  EXPECT_FALSE(Selection.Offers("next"));
  EXPECT_TRUE(Selection.Offers("5"));
  EXPECT_FALSE(JudgementQuestion().Offers("end"));
}

}  // namespace
}  // namespace solvane::engine
