#include "platform/jobs/UiLoop.h"

#include <utility>

namespace solvane {

void TUiLoop::Post(std::function<void()> Work) {
  std::lock_guard G(FMutex);
  FPosted.push_back(std::move(Work));
  FChanged.notify_all();
}

void TUiLoop::Run(std::stop_token Stop) {
  std::unique_lock Lock(FMutex);
  while (!Stop.stop_requested()) {
    if (RunOne(Lock)) {
      continue;
    }
    const TClockMs Due = NextDueLocked();
    FClock.WaitUntil(Lock, FChanged, Due, Stop, [&] {
      return !FPosted.empty() || NextDueLocked() < Due || FClock.Now() >= Due;
    });
  }
}

int TUiLoop::RunDue() {
  std::unique_lock Lock(FMutex);
  int Count = 0;
  while (RunOne(Lock)) {
    ++Count;
  }
  return Count;
}

TClockMs TUiLoop::NextDue() const {
  std::lock_guard G(FMutex);
  return NextDueLocked();
}

TClockMs TUiLoop::NextDueLocked() const {
  TClockMs Next = Forever;
  for (const auto& E : FTimers) {
    if (E.Enabled && E.Due < Next) {
      Next = E.Due;
    }
  }
  return Next;
}

// Runs one piece of posted work or one due timer callback, without the lock held.
bool TUiLoop::RunOne(std::unique_lock<std::mutex>& Lock) {
  if (!FPosted.empty()) {
    auto Work = std::move(FPosted.front());
    FPosted.pop_front();
    Lock.unlock();
    Work();
    Lock.lock();
    return true;
  }
  const TClockMs Now = FClock.Now();
  for (auto& E : FTimers) {
    if (!E.Enabled || E.Due > Now || !E.Callback) {
      continue;
    }
    E.Due = Now + E.Interval;
    FRunning = E.Timer;
    FRunningThread = std::this_thread::get_id();
    auto Callback = E.Callback;
    Lock.unlock();
    Callback();
    Lock.lock();
    FRunning = nullptr;
    FChanged.notify_all();
    return true;
  }
  return false;
}

void TUiLoop::WaitWhileRunning(std::unique_lock<std::mutex>& Lock, const TTimer* Timer) {
  if (FRunning != nullptr && FRunningThread == std::this_thread::get_id()) {
    return;  // called from a callback on the loop thread: it cannot wait for itself
  }
  FClock.WaitUntil(Lock, FChanged, Forever, {}, [&] { return FRunning != Timer; });
}

std::list<TUiLoop::TEntry>::iterator TUiLoop::Register(TTimer* Timer) {
  std::lock_guard G(FMutex);
  TEntry Entry;
  Entry.Timer = Timer;
  return FTimers.insert(FTimers.end(), std::move(Entry));
}

void TUiLoop::Unregister(std::list<TEntry>::iterator Entry) {
  std::unique_lock Lock(FMutex);
  Entry->Enabled = false;
  WaitWhileRunning(Lock, Entry->Timer);
  FTimers.erase(Entry);
}

void TUiLoop::SetEnabled(std::list<TEntry>::iterator Entry, bool On) {
  std::unique_lock Lock(FMutex);
  if (On) {
    if (!Entry->Enabled) {
      Entry->Enabled = true;
      Entry->Due = FClock.Now() + Entry->Interval;
      FChanged.notify_all();
    }
    return;
  }
  Entry->Enabled = false;
  WaitWhileRunning(Lock, Entry->Timer);
}

void TUiLoop::Configure(std::list<TEntry>::iterator Entry, TClockMs Interval,
                        std::function<void()> Callback) {
  std::lock_guard G(FMutex);
  Entry->Interval = Interval;
  Entry->Callback = std::move(Callback);
  if (Entry->Enabled) {
    Entry->Due = FClock.Now() + Interval;
  }
  FChanged.notify_all();
}

TTimer::TTimer(TUiLoop& Loop, TClockMs Interval, std::function<void()> OnTimer)
    : FLoop(Loop), FEntry(Loop.Register(this)) {
  FLoop.Configure(FEntry, Interval, std::move(OnTimer));
}

TTimer::~TTimer() {
  FLoop.Unregister(FEntry);
}

void TTimer::SetInterval(TClockMs Interval) {
  std::function<void()> Callback;
  {
    std::lock_guard G(FLoop.FMutex);
    Callback = FEntry->Callback;
  }
  FLoop.Configure(FEntry, Interval, std::move(Callback));
}

void TTimer::SetOnTimer(std::function<void()> OnTimer) {
  FLoop.Configure(FEntry, Interval(), std::move(OnTimer));
}

void TTimer::SetEnabled(bool On) {
  FLoop.SetEnabled(FEntry, On);
}

bool TTimer::Enabled() const {
  std::lock_guard G(FLoop.FMutex);
  return FEntry->Enabled;
}

TClockMs TTimer::Interval() const {
  std::lock_guard G(FLoop.FMutex);
  return FEntry->Interval;
}

}  // namespace solvane
