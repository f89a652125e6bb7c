#pragma once

// The plate drawer's service panel: load, unload, press, release, lock and
// unlock the drawer and switch the plate-detection supervision, while the
// plate-detection status and both light barriers are shown live.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/jobs/LoadingParameters.h"
#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckMwpLoading : public TOrbCheckBase {
 public:
  // The engineer's buttons.
  enum TSelection : int {
    SelectLoad = 5,
    SelectUnload = 6,
    SelectLock = 7,
    SelectUnlock = 8,
    SelectPress = 9,
    SelectRelease = 10,
    SelectEnableMWPCheck = 11,
    SelectDisableMWPCheck = 12,
  };
  // The development flag that switches the plate-detection supervision.
  static constexpr int DevelopmentFlagDetection = 12;

  TCheckMwpLoading(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckMwpLoading"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  void InitAxis();
  void Load();
  void Unload();
  void Lock();
  void Unlock();
  void Press();
  void Release();
  void EnableMWPCheck();
  void DisableMWPCheck();

  // Timer callbacks: the plate-detection status, and the two light barriers.
  void DoLightBarrierTimer();
  void DoLBTimer();

  std::unique_ptr<TTimer> LightBarrierTimer;
  std::unique_ptr<TTimer> LBTimer;
  std::unique_ptr<TLoadingTTParameters> LoadingParameters;
  std::atomic<bool> InitAxisActive{false};

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckMwpLoading() override;

 private:
  // Runs a drawer movement with the plate-detection display paused, since both
  // use the shared response.
  template <class F>
  void WithDetectionDisplayPaused(F&& Movement);
  void SetDevelopmentFlag(int Value);

  // Serialises the shared response between the worker, ResetCheck and the
  // plate-detection display (which motion actions also pause).
  TClockMutex FResponseMutex{Context().Clock};
};

}  // namespace solvane
