#include "engine/EngineerDesk.h"

namespace solvane::engine {

void TEngineerDesk::Ask(TPromptKind Kind) {
  std::lock_guard G(FMutex);
  FOpen = Kind;
  FChanged.notify_all();
}

void TEngineerDesk::Withdraw(TPromptKind Kind) {
  std::lock_guard G(FMutex);
  if (FOpen == Kind) {
    FOpen.reset();
  }
}

void TEngineerDesk::Answered() {
  std::lock_guard G(FMutex);
  FOpen.reset();
}

void TEngineerDesk::Change(bool& Flag) {
  std::lock_guard G(FMutex);
  Flag = true;
  FChanged.notify_all();
}

void TEngineerDesk::Close() {
  Change(FOver);
}

void TEngineerDesk::Reopen() {
  std::lock_guard G(FMutex);
  FOpen.reset();
  FOver = false;
  FAwaitingEnd = false;
  FScanning = false;
}

bool TEngineerDesk::Over() const {
  std::lock_guard G(FMutex);
  return FOver;
}

void TEngineerDesk::EnterScanning() {
  Change(FScanning);
}

bool TEngineerDesk::Scanning() const {
  std::lock_guard G(FMutex);
  return FScanning;
}

void TEngineerDesk::AwaitEnd() {
  Change(FAwaitingEnd);
}

TSituation TEngineerDesk::Await(std::stop_token Stop, TClockMs Deadline) {
  std::unique_lock Lock(FMutex);
  FClock.WaitUntil(Lock, FChanged, Deadline, Stop,
                   [&] { return FOpen.has_value() || FOver || FAwaitingEnd || FScanning; });
  return {FOver || Stop.stop_requested(), FOver ? std::nullopt : FOpen, FScanning};
}

}  // namespace solvane::engine
