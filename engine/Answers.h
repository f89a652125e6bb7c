#pragma once

// The engineer's inputs, typed at the prompt or given as an answers script:
//   next, yes, no, a button number, end, repeat, wait:S, scan:CODE,
//   filter:exP.FIELD=N (an edit of the filter set a check showed, host/FilterEditor.h),
//   judge:yes|no|skip[:NOTE] (the engineer's judgement of a check without a verdict)
// plus the hand actions on the simulated instrument that later checks need.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace solvane::engine {

class EAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TAnswer {
  enum class TKind { Next, Yes, No, Button, End, Repeat, Wait, Action, Scan, FilterEdit, Judge };
  TKind Kind = TKind::Next;
  int Button = 0;      // Button
  double Seconds = 0;  // Wait
  // Scan: the barcode the engineer scanned; FilterEdit: the edit; Judge: the note
  std::string Code;
  std::string Judgement;  // Judge: "yes", "no" or "skip"
  std::string Text;       // the token as written

  // Answers respond to a prompt (a scan to the host's scanning mode); the others
  // are carried out as soon as reached.
  bool IsAnswer() const {
    return Kind == TKind::Next || Kind == TKind::Yes || Kind == TKind::No ||
           Kind == TKind::Button || Kind == TKind::Scan;
  }
};

inline constexpr const char* ScanPrefix = "scan:";
// The engineer's judgement of a check without a verdict of its own, once it is
// ended: judge:yes, judge:no or judge:skip, each with an optional :NOTE.
inline constexpr const char* JudgePrefix = "judge:";
// Runs the check again on the same object: after its verdict, or at once,
// ending the run, while it waits for the engineer.
inline constexpr const char* RepeatToken = "repeat";

// The longest wait one input may ask for, in seconds (a little over eleven days).
inline constexpr double MaxWaitSeconds = 1e6;

// A token the engineer gave, quoted for a message and shortened when it is long.
std::string Quoted(const std::string& Token);

// A barcode scanned at the terminal, as the answer scan:CODE gives it.
TAnswer ScannedCode(const std::string& Code);

// What the engineer may type whatever the check asks: wait, end and the hand
// actions, as a comma-separated list ("wait:S, end, plate:CODE, ...").
std::string AnytimeInputs();

// One token; throws EAnswerError explaining what is accepted.
TAnswer ParseAnswer(const std::string& Token);
// A comma-separated list; blanks around tokens are ignored, empty tokens refused.
std::vector<TAnswer> ParseAnswers(const std::string& List);

}  // namespace solvane::engine
