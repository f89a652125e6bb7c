#include "engine/Answers.h"

#include "engine/FilterEditor.h"

#include <cctype>
#include <cmath>

#include "engine/HandActions.h"
#include "engine/Outcome.h"

namespace solvane::engine {

namespace {
std::string Trim(const std::string& S) {
  const auto B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) {
    return "";
  }
  const auto E = S.find_last_not_of(" \t\r\n");
  return S.substr(B, E - B + 1);
}

bool AllDigits(const std::string& S) {
  if (S.empty()) {
    return false;
  }
  for (const char C : S) {
    if (!std::isdigit(static_cast<unsigned char>(C))) {
      return false;
    }
  }
  return true;
}

// A plain decimal number: digits, at most one point, no sign, exponent or base.
bool PlainDecimal(const std::string& S) {
  const auto Point = S.find('.');
  const std::string Whole = S.substr(0, Point);
  const std::string Fraction = Point == std::string::npos ? "" : S.substr(Point + 1);
  const auto Digits = [](const std::string& Part) {
    return Part.find_first_not_of("0123456789") == std::string::npos;
  };
  return !S.empty() && S != "." && Digits(Whole) && Digits(Fraction);
}

// "wait:S": S seconds, a plain decimal number up to MaxWaitSeconds.
double WaitSeconds(const std::string& Token) {
  const std::string Value = Token.substr(5);
  if (!PlainDecimal(Value) || std::stod(Value) > MaxWaitSeconds) {
    throw EAnswerError("bad answer " + Quoted(Token) +
                       ": wait takes a number of seconds from 0 to 1000000, e.g. wait:5");
  }
  return std::stod(Value);
}

// "judge:yes", "judge:no:rattles at high speed", "skip".
TAnswer Judgement(const std::string& Token) {
  TAnswer A;
  A.Kind = TAnswer::TKind::Judge;
  A.Text = Token;
  const std::string Rest = Token == "skip" ? Token : Token.substr(std::string(JudgePrefix).size());
  const auto Colon = Rest.find(':');
  A.Judgement = Trim(Rest.substr(0, Colon));
  A.Code = Colon == std::string::npos ? "" : Trim(Rest.substr(Colon + 1));
  if (!JudgementOf(A.Judgement)) {
    throw EAnswerError("bad answer " + Quoted(Token) +
                       ": judge takes yes, no or skip and an optional note, e.g. judge:yes or "
                       "judge:no:fan 1 rattles");
  }
  return A;
}

// What the engineer may write, hand actions included.
std::string Accepted() {
  std::string Text =
      "expected next, yes, no, a button number (5 or more), repeat, scan:CODE, filter:..., "
      "judge:yes|no|skip";
  return Text + ", " + AnytimeInputs();
}
}  // namespace

std::string AnytimeInputs() {
  std::string Text = "wait:S, end";
  for (const auto& Action : HandActions()) {
    Text += ", " + Action.Form;
  }
  return Text;
}

std::string Quoted(const std::string& Token) {
  constexpr std::size_t Longest = 40;
  return "\"" + (Token.size() <= Longest ? Token : Token.substr(0, Longest) + "...") + "\"";
}

TAnswer ScannedCode(const std::string& Code) {
  TAnswer A;
  A.Kind = TAnswer::TKind::Scan;
  A.Code = Trim(Code);
  A.Text = ScanPrefix + A.Code;
  return A;
}

TAnswer ParseAnswer(const std::string& Raw) {
  const std::string Token = Trim(Raw);
  TAnswer A;
  A.Text = Token;
  if (Token == "next") {
    A.Kind = TAnswer::TKind::Next;
  } else if (Token == "yes") {
    A.Kind = TAnswer::TKind::Yes;
  } else if (Token == "no") {
    A.Kind = TAnswer::TKind::No;
  } else if (Token == "end") {
    A.Kind = TAnswer::TKind::End;
  } else if (Token == RepeatToken) {
    A.Kind = TAnswer::TKind::Repeat;
  } else if (AllDigits(Token)) {
    if (Token.size() > 6 || std::stoi(Token) < 5) {
      throw EAnswerError("bad answer " + Quoted(Token) + ": buttons are numbered from 5");
    }
    A.Kind = TAnswer::TKind::Button;
    A.Button = std::stoi(Token);
  } else if (Token.rfind("wait:", 0) == 0) {
    A.Kind = TAnswer::TKind::Wait;
    A.Seconds = WaitSeconds(Token);
  } else if (Token.rfind(ScanPrefix, 0) == 0) {
    A = ScannedCode(Token.substr(std::string(ScanPrefix).size()));
    if (A.Code.empty()) {
      throw EAnswerError("bad answer " + Quoted(Token) +
                         ": scan takes the barcode read, e.g. scan:ABC-123");
    }
  } else if (Token == "skip" || Token.rfind(JudgePrefix, 0) == 0) {
    A = Judgement(Token);
  } else if (IsFilterEdit(Token)) {
    A.Kind = TAnswer::TKind::FilterEdit;
    A.Code = Token.substr(std::string(FilterEditPrefix).size());
  } else if (std::string Argument; const THandAction* Action = FindHandAction(Token, Argument)) {
    try {
      Action->Perform(Argument, nullptr);
    } catch (const std::exception& E) {
      throw EAnswerError("bad action " + Quoted(Token) + ": " + E.what());
    }
    A.Kind = TAnswer::TKind::Action;
  } else {
    throw EAnswerError("bad answer " + Quoted(Token) + ": " + Accepted());
  }
  return A;
}

std::vector<TAnswer> ParseAnswers(const std::string& List) {
  std::vector<TAnswer> Answers;
  if (Trim(List).empty()) {
    return Answers;
  }
  std::size_t Start = 0;
  int Position = 1;
  while (true) {
    const auto Comma = List.find(',', Start);
    const std::string Token =
        List.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
    if (Trim(Token).empty()) {
      throw EAnswerError("answer " + std::to_string(Position) + " is empty");
    }
    try {
      Answers.push_back(ParseAnswer(Token));
    } catch (const EAnswerError& E) {
      throw EAnswerError("answer " + std::to_string(Position) + ": " + E.what());
    }
    if (Comma == std::string::npos) {
      break;
    }
    Start = Comma + 1;
    ++Position;
  }
  return Answers;
}

}  // namespace solvane::engine
