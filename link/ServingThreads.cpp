#include "link/ServingThreads.h"

namespace solvane {

TServingThreads::TServingThreads(grpc::ServerCompletionQueue& Queue, std::size_t MostThreads)
    : FQueue(Queue), FMostThreads(MostThreads) {
  {
    std::lock_guard G(FMutex);
    CallInAPoller();
  }
  FWatch = std::jthread([this](std::stop_token Stop) { Watch(std::move(Stop)); });
}

TServingThreads::~TServingThreads() {
  Join();
}

void TServingThreads::Serve(TThread& Own) {
  std::unique_lock L(FMutex);
  --FStarting;
  while (!FDrained) {
    ++FPolling;
    L.unlock();
    void* Tag = nullptr;
    bool Ok = false;
    const bool Got = FQueue.Next(&Tag, &Ok);
    L.lock();
    --FPolling;
    if (!Got) {
      FDrained = true;
      FNeeded.notify_all();
      return;
    }
    Own.BusySince = std::chrono::steady_clock::now();
    L.unlock();
    static_cast<IQueueEvent*>(Tag)->Proceed(Ok);
    L.lock();
    Own.BusySince.reset();
    if (FPolling > 0 || FWakeTickets + FStarting > 0) {
      // Another thread took over while this one ran its handler.
      ++FSleeping;
      FNeeded.wait(L, [this] { return FDrained || FWakeTickets > 0; });
      --FSleeping;
      FWakeTickets -= FWakeTickets > 0 ? 1 : 0;
    }
  }
}

void TServingThreads::CallInAPoller() {
  if (FDrained || FPolling > 0 || FWakeTickets + FStarting > 0) {
    return;
  }
  if (FSleeping > 0) {
    ++FWakeTickets;
    FNeeded.notify_one();
  } else if (FThreads.size() < FMostThreads) {
    ++FStarting;
    TThread& Own = FOwn.emplace_back();
    FThreads.emplace_back([this, &Own] { Serve(Own); });
  }
}

bool TServingThreads::AHandlerHoldsUpPolling() const {
  const auto Now = std::chrono::steady_clock::now();
  for (const TThread& T : FOwn) {
    if (T.BusySince && Now - *T.BusySince >= Beat) {
      return true;
    }
  }
  return false;
}

void TServingThreads::Watch(std::stop_token Stop) {
  std::unique_lock L(FMutex);
  while (!Stop.stop_requested()) {
    FBeat.wait_for(L, Stop, Beat, [] { return false; });
    if (AHandlerHoldsUpPolling()) {
      CallInAPoller();
    }
  }
}

void TServingThreads::HandOff() {
  std::lock_guard G(FMutex);
  CallInAPoller();
}

void TServingThreads::Join() {
  FWatch = {};
  std::unique_lock L(FMutex);
  // A handler still running may start one more thread while these end.
  for (std::size_t I = 0; I < FThreads.size(); ++I) {
    std::jthread Ending = std::move(FThreads[I]);
    L.unlock();
    Ending = {};
    L.lock();
  }
}

}  // namespace solvane
