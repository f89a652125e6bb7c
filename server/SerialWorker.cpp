#include "server/SerialWorker.h"

namespace solvane::server {

TSerialWorker::TSerialWorker(std::size_t Limit, TAtEnd AtEnd)
    : FLimit(Limit), FAtEnd(AtEnd), FThread([this](std::stop_token Stop) { Serve(Stop); }) {}

TSerialWorker::~TSerialWorker() {
  FThread.request_stop();
  FChanged.notify_all();
  FThread.join();
}

bool TSerialWorker::Post(std::function<void()> Job) {
  {
    std::lock_guard G(FMutex);
    if (FJobs.size() + (FRunning ? 1 : 0) >= FLimit) {
      return false;
    }
    FJobs.push_back(std::move(Job));
  }
  FChanged.notify_all();
  return true;
}

void TSerialWorker::Serve(std::stop_token Stop) {
  while (true) {
    std::function<void()> Job;
    {
      std::unique_lock L(FMutex);
      FRunning = false;
      FChanged.wait(L, Stop, [&] { return !FJobs.empty(); });
      const bool Ending = Stop.stop_requested();
      if (FJobs.empty() || (Ending && FAtEnd == TAtEnd::DropQueued)) {
        FJobs.clear();
        return;
      }
      Job = std::move(FJobs.front());
      FJobs.pop_front();
      FRunning = true;
    }
    Job();
  }
}

}  // namespace solvane::server
