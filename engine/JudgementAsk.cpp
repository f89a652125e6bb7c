#include "engine/JudgementAsk.h"

#include "engine/Question.h"

namespace solvane::engine {

namespace {

// The judgement an input gives, with who gave it; none for another input.
std::optional<TJudgement> JudgementIn(const TAnswer& Input, const IEngineerSource& Source) {
  using TKind = TAnswer::TKind;
  if (Input.Kind == TKind::Yes || Input.Kind == TKind::No) {
    return TJudgement{Input.Kind == TKind::Yes ? TJudgement::TKind::Yes : TJudgement::TKind::No,
                      Input.Code, Source.Giver()};
  }
  if (Input.Kind == TKind::Judge) {
    return TJudgement{*JudgementOf(Input.Judgement), Input.Code, Source.Giver()};
  }
  return std::nullopt;
}

void Ask(TBetweenRuns& Between) {
  Between.Recorder.Prompt(JudgementQuestion());
  Between.View.Prompt(JudgementQuestion());
}

}  // namespace

std::optional<TJudgement> AskJudgement(TBetweenRuns& Between,
                                       const std::optional<TJudgement>& Planned) {
  if (Planned) {
    Between.Recorder.Judgement(*Planned);
    return Planned;
  }
  Between.View.AwaitJudgement();
  Between.Recorder.Prompt(JudgementQuestion());
  if (!Between.Held && !Between.Source.Scripted()) {
    Between.View.Prompt(JudgementQuestion());
  }
  while (const std::optional<TAnswer> Input = Between.NextInput()) {
    if (const auto Given = JudgementIn(*Input, Between.Source)) {
      Between.Recorder.Answer(Input->Text);
      Between.Recorder.Judgement(*Given);
      return Given;
    }
    if (Input->Kind == TAnswer::TKind::Repeat || Input->Kind == TAnswer::TKind::End) {
      Between.Held = Input;  // moving on: a repeat runs the check again
      return std::nullopt;
    }
    Between.View.Note("the answer " + Quoted(Input->Text) +
                      " does not fit: the check asks for your judgement [yes | no | skip]");
    if (Between.Source.Scripted()) {
      return std::nullopt;
    }
    Ask(Between);
  }
  return std::nullopt;
}

}  // namespace solvane::engine
