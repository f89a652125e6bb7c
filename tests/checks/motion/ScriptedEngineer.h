#pragma once

// An engineer who answers a check's questions from the check's own thread, in
// order, the moment they are asked, and ends the check when out of answers. So
// interactive checks run synchronously with Execute() and give exact sequences.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/instrument/Replies.h"
#include "platform/jobs/DiagnosticJob.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {

class TScriptedEngineer final : public IJobObserver {
 public:
  // Answers: "next", "yes", "no" or a button number ("5").
  TScriptedEngineer(TDiagnosticJob& Job, std::vector<std::string> Answers)
      : FJob(Job), FAnswers(std::move(Answers)) {
    FJob.Attach(this);
  }
  ~TScriptedEngineer() override { FJob.Detach(this); }

  void OnPrompt(TPromptKind /*Kind*/) override {
    if (FNext == FAnswers.size()) {
      FJob.Terminate();
      return;
    }
    const std::string& A = FAnswers[FNext++];
    if (A == "next") {
      FJob.PressNext();
    } else if (A == "yes" || A == "no") {
      FJob.AnswerYesNo(A == "yes");
    } else {
      FJob.PressButton(std::stoi(A));
    }
  }

 private:
  TDiagnosticJob& FJob;
  std::vector<std::string> FAnswers;
  std::size_t FNext = 0;
};

// The instrument's states with the drawer's loading state set.
inline TLinkReply LoadingStateReply(std::int64_t Code) {
  return ToLinkReply(TInstrumentStatesReply{}.WithLoadingState(static_cast<std::uint8_t>(Code)));
}

// Calls from the Index-th on (0 = first).
inline std::vector<std::string> CallsFrom(const TScriptedLink& Link, std::size_t Index) {
  const auto All = Link.CallTexts();
  return {All.begin() + static_cast<std::ptrdiff_t>(std::min(Index, All.size())), All.end()};
}

}  // namespace solvane::test
