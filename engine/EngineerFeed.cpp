#include "engine/EngineerFeed.h"

#include "engine/HandActions.h"

namespace solvane::engine {

namespace {
bool Fits(const TAnswer& A, TPromptKind Kind) {
  switch (A.Kind) {
    case TAnswer::TKind::Next:
      return Kind == TPromptKind::NextStep || Kind == TPromptKind::NextStepSignal;
    case TAnswer::TKind::Yes:
    case TAnswer::TKind::No:
      return Kind == TPromptKind::YesNo;
    case TAnswer::TKind::Button:
      return Kind == TPromptKind::Selection;
    default:
      return false;
  }
}

// The question as the engineer knows it.
std::string Asked(TPromptKind Kind) {
  switch (Kind) {
    case TPromptKind::NextStep:
    case TPromptKind::NextStepSignal:
      return "to go on with the next step [next]";
    case TPromptKind::YesNo:
      return "for a decision [yes | no]";
    case TPromptKind::Selection:
      return "to press a button";
  }
  return "something else";
}

// The buttons the catalogue names for the check; none named: any button goes.
std::string ButtonRefusal(const TAnswer& Token, const TCatalogueEntry* Entry) {
  if (Token.Kind != TAnswer::TKind::Button || Entry == nullptr || Entry->Buttons.empty() ||
      Entry->Buttons.count(Token.Button) != 0) {
    return "";
  }
  std::string Offered;
  for (const auto& [Number, Label] : Entry->Buttons) {
    Offered += (Offered.empty() ? "" : ", ") + std::to_string(Number) + " " + Label;
  }
  return "the check offers no button " + std::to_string(Token.Button) + "; it offers " + Offered;
}
}  // namespace

void TRunEnd::Request(const std::string& Reason, bool IsAnswerError, bool Again) {
  std::stop_source RunOver;
  {
    std::lock_guard G(FMutex);
    if (FReason.empty()) {
      FReason = Reason;
      FRepeatAsked = Again;
    }
    FAnswerError = FAnswerError || IsAnswerError;
    FRequested = true;
    RunOver = FRunOver;
  }
  FDesk.Close();
  RunOver.request_stop();
}

void TRunEnd::Over() {
  std::stop_source RunOver;
  {
    std::lock_guard G(FMutex);
    RunOver = FRunOver;
  }
  RunOver.request_stop();
}

std::stop_token TRunEnd::Token() const {
  std::lock_guard G(FMutex);
  return FRunOver.get_token();
}

std::string TRunEnd::Reason() const {
  std::lock_guard G(FMutex);
  return FReason;
}

void TRunEnd::Renew() {
  std::lock_guard G(FMutex);
  FRunOver = std::stop_source();
  FReason.clear();
  FRequested = false;
  FAnswerError = false;
  FRepeatAsked = false;
}

void TEngineerFeed::Run(std::stop_token Stop) {
  while (!Stop.stop_requested()) {
    const auto Token = NextToken();
    if (!Token) {
      // Out of inputs: the check is ended as soon as it asks for one.
      if (!F.Desk.Await(Stop).Over) {
        F.End.Request(F.Source.ExhaustedReason(), false);
      }
      return;
    }
    if (Token->Kind == TAnswer::TKind::Repeat) {
      if (Repeat(*Token, Stop)) {
        return;
      }
      continue;
    }
    if (const auto Done = CarryOutAtOnce(*Token, Stop)) {
      if (*Done) {
        return;
      }
      continue;
    }
    const TSituation Now = F.Desk.Await(Stop);
    if (Now.Over) {
      FHeld = Token;  // the check asked nothing more: the next run may
      return;
    }
    if (!Answer(*Token, Now)) {
      return;
    }
  }
}

// The end (or a repeat) waits until the check has acted on the answer given
// before it: a button that starts a move sees the move done before the check is
// ended. The check has acted once it asks again, only waits to be ended, or the
// run is over; a check that stays busy longer does not hold the end forever.
// Waits and hand actions go on meanwhile, as the engineer's hands do.
void TEngineerFeed::TakenUp(std::stop_token Stop) {
  constexpr TClockMs KLongestTakeUpMs = 60'000;
  if (std::exchange(FAnswerPending, false)) {
    F.Desk.Await(Stop, F.Clock.Now() + KLongestTakeUpMs);
  }
}

std::optional<TAnswer> TEngineerFeed::NextToken() {
  if (FHeld) {
    return Unused();
  }
  return F.Source.Next({F.Clock, F.Desk, F.View});
}

std::optional<TAnswer> TEngineerFeed::BetweenRuns() {
  while (true) {
    auto Token = NextToken();
    if (!Token || (Token->Kind != TAnswer::TKind::Wait && Token->Kind != TAnswer::TKind::Action)) {
      return Token;
    }
    CarryOutAtOnce(*Token, {});
  }
}

// The engineer wants the check run again: once it has given its verdict, or at
// once, ending this run, when it waits for the engineer. True when the feed is over.
bool TEngineerFeed::Repeat(const TAnswer& Token, std::stop_token Stop) {
  TakenUp(Stop);
  const TSituation Now = F.Desk.Await(Stop);
  if (Now.Over) {
    FHeld = Token;
    return true;
  }
  F.Recorder.Answer(Token.Text);
  F.End.Request("ended by the engineer to run it again", false, true);
  return true;
}

// Waits, hand actions and the end are carried out as soon as they come: true
// when the feed is over, false to go on, nothing for an input that waits for
// the check to ask.
std::optional<bool> TEngineerFeed::CarryOutAtOnce(const TAnswer& Token, std::stop_token Stop) {
  switch (Token.Kind) {
    case TAnswer::TKind::Wait:
      F.Recorder.Action(Token.Text);
      F.Clock.Sleep(Token.Seconds * 1000.0, Stop);
      return false;
    case TAnswer::TKind::Action: {
      F.Recorder.Action(Token.Text);
      std::string Argument;
      if (const THandAction* A = FindHandAction(Token.Text, Argument)) {
        F.View.Note(DoByHand(F.Instrument, *A, Argument, Token.Text));
      }
      F.View.Refresh();
      return false;
    }
    case TAnswer::TKind::End:
      TakenUp(Stop);
      F.Recorder.Answer(Token.Text);
      F.End.Request("ended by the engineer", false);
      return true;
    default:
      return std::nullopt;
  }
}

// Gives the check an input once it asks; false when the run ended over it.
bool TEngineerFeed::Answer(const TAnswer& Token, const TSituation& Now) {
  // An edit applies between the check's actions, once it asks again.
  if (Token.Kind == TAnswer::TKind::FilterEdit) {
    return EditFilters(Token);
  }
  if (Token.Kind == TAnswer::TKind::Scan && Now.Scanning) {
    F.Recorder.Answer(Token.Text);
    F.View.Scanned(Token.Code);
    return true;
  }
  if (!Now.Question || !Fits(Token, *Now.Question)) {
    return Misfit(Token, Now, "");
  }
  if (const std::string Refusal = ButtonRefusal(Token, F.Observer.Entry()); !Refusal.empty()) {
    return Misfit(Token, Now, Refusal);
  }
  Give(Token);
  return true;
}

void TEngineerFeed::Give(const TAnswer& Token) {
  F.Desk.Answered();
  FAnswerPending = true;
  F.View.ClearPrompt();
  F.Recorder.Answer(Token.Text);
  switch (Token.Kind) {
    case TAnswer::TKind::Next:
      F.Check.PressNext();
      break;
    case TAnswer::TKind::Yes:
    case TAnswer::TKind::No:
      F.Check.AnswerYesNo(Token.Kind == TAnswer::TKind::Yes);
      break;
    case TAnswer::TKind::Button:
      F.Check.PressButton(Token.Button);
      break;
    default:
      break;
  }
}

// An answer that does not fit the question: noted for the engineer, the end of
// a scripted run.
bool TEngineerFeed::Misfit(const TAnswer& Token, const TSituation& Now, const std::string& Reason) {
  const std::string Why =
      "the answer \"" + Token.Text + "\" does not fit: " +
      (!Reason.empty() ? Reason
       : Now.Question  ? "the check asks " + Asked(*Now.Question)
                       : std::string("the check asks nothing, only end applies"));
  F.View.Note(Why);
  if (!F.Source.Scripted()) {
    return true;
  }
  F.Recorder.AnswerError(Token.Text, Why);
  F.End.Request(Why, true);
  return false;
}

// Applies a filter edit and hands the edited set back by reference; false when
// a scripted edit that does not fit ended the run.
bool TEngineerFeed::EditFilters(const TAnswer& Edit) {
  F.Recorder.Action(Edit.Text);
  try {
    F.Observer.Editor.Apply(Edit.Code);
  } catch (const EAnswerError& E) {
    F.View.Note(E.what());
    if (F.Source.Scripted()) {
      F.End.Request(E.what(), true);
      return false;
    }
    return true;
  }
  F.Check.SetResponseObject(F.Observer.Editor.Response());
  F.Observer.ShowFilters();
  return true;
}

}  // namespace solvane::engine
