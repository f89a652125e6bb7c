#include "engine/EndProtocol.h"

#include <exception>

namespace solvane::engine {

void TEndProtocol::End(const std::string& Reason) {
  FView.ClearPrompt();  // an ended check asks nothing more
  FView.Note(Reason);
  FRecorder.End(Reason);
  StopAndReset();
  if (FCheck.FinishesAfterReset()) {
    FCheck.WaitFinished(FinishAfterResetMs);
  }
}

// A check that watches Terminated leaves its loop at once; let it, so that
// ResetCheck does not share the response object with a worker still busy. A
// check that runs its programme regardless gets ResetCheck meanwhile.
void TEndProtocol::StopAndReset() {
  FCheck.Terminate();
  FCheck.WaitFinished(ResetGraceMs);
  Reset();
}

void TEndProtocol::Reset() {
  FReset = true;
  try {
    // From here on the ended run's worker sends nothing more.
    FRecorder.Reset();
    FCheck.Reset();
  } catch (const std::exception& E) {
    FView.Error(std::string("resetting the check failed: ") + E.what());
    FRecorder.Error(std::string("ResetCheck: ") + E.what());
  }
}

}  // namespace solvane::engine
