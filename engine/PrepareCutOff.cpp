#include "engine/PrepareCutOff.h"

namespace solvane::engine {

void TPrepareCutOff::CutOff() {
  std::lock_guard G(FMutex);
  if (FPreparing) {
    FStop.request_stop();
  }
}

void TPrepareCutOff::End(const std::function<void()>& AtEnd) {
  std::lock_guard G(FMutex);
  FPreparing = false;
  AtEnd();
}

}  // namespace solvane::engine
