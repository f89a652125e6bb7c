#include "checks/camera/CameraGuards.h"

#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

bool RefuseLoadedPlate(TOrbCheckBase& Check) {
  if (Check.GetLoadingState() == LoadingCode::Closed) {
    return false;
  }
  Check.CheckDone(false);
  Check.AddTraceEntry(TraceLevel::Failure, "Check failed because an MWP is loaded.");
  Check.NotifyUser("Please remove the plate and restart the check");
  return true;
}

}  // namespace solvane
