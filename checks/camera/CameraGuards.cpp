#include "checks/camera/CameraGuards.h"

#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr std::uint8_t LoadingClosed = 2;
}

bool RefuseLoadedPlate(TOrbCheckBase& Check) {
  if (Check.GetLoadingState() == LoadingClosed) {
    return false;
  }
  Check.CheckDone(false);
  Check.AddTraceEntry(TraceLevel::Failure, "Check failed because an MWP is loaded.");
  Check.NotifyUser("Please remove the plate and restart the check");
  return true;
}

}  // namespace solvane
