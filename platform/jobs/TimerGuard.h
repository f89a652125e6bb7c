#pragma once

// Timer callbacks run on the host's user-interface thread, where no failure may
// escape. A guarded callback that fails stops its own timer and reports the
// failure through its job: the job state and, where asked for, an error dialog.

#include <exception>
#include <functional>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

struct TTimerFailure {
  bool SetJobState = true;  // job state 3 after a failure
  std::string ErrorDialog;  // message published as "ShowErrorDialog"; none when empty
};

// Runs Body; when it raises, disables Timer and reports as OnFailure says,
// tracing what failed beside a reported failure. Returns true when Body completed. A job being torn
// down only stops the timer.
inline bool RunTimerGuarded(TOrbCheckBase& Check, TTimer& Timer, const TTimerFailure& OnFailure,
                            const std::function<void()>& Body) {
  std::string What = "an unknown failure";
  try {
    Body();
    return true;
  } catch (const EJobAborted&) {
    Timer.SetEnabled(false);
    return false;
  } catch (const std::exception& E) {
    What = E.what();
  } catch (...) {
  }
  try {
    Timer.SetEnabled(false);
    if (OnFailure.SetJobState || !OnFailure.ErrorDialog.empty()) {
      Check.AddTraceEntry(TraceLevel::Failure, "A timed step of the check failed: " + What);
    }
    if (OnFailure.SetJobState) {
      Check.SetJobState(JobStateTimerFailed);
    }
    if (!OnFailure.ErrorDialog.empty()) {
      Check.Notify(Property::ShowErrorDialog, OnFailure.ErrorDialog);
    }
  } catch (...) {
    // Reporting failed as well; the timer is off, which is all that is left to do.
  }
  return false;
}

}  // namespace solvane
