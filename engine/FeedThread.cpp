#include "engine/FeedThread.h"

#include <utility>

namespace solvane::engine {

void TFeedThread::Start(const TFeedParts& Parts, std::optional<TAnswer> Held) {
  Parts.Source.Begin();
  FFeed.emplace(Parts, std::move(Held));
  FThread = StartActor(FClock, [this](std::stop_token Stop) { FFeed->Run(Stop); });
  std::lock_guard G(FMutex);
  FStop = FThread.get_stop_source();
  if (FStopped) {
    FStop.request_stop();
  }
}

void TFeedThread::Stop() {
  std::lock_guard G(FMutex);
  FStopped = true;
  FStop.request_stop();
}

std::optional<TAnswer> TFeedThread::WindDown(bool LetFinish) {
  if (LetFinish) {
    JoinWhileTimeRuns(FClock, FThread);
  } else {
    FThread.request_stop();
    JoinAside(FClock, FThread);
  }
  std::optional<TAnswer> Unused;
  if (FFeed) {
    Unused = FFeed->Unused();
    FFeed.reset();
  }
  return Unused;
}

}  // namespace solvane::engine
