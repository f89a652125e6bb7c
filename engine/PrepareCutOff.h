#pragma once

// While the check is made and InitCheck runs, a signal ends the waits of its
// commands; once InitCheck is over, its commands (ResetCheck's among them)
// wait for their answers again.

#include <functional>
#include <mutex>
#include <stop_token>

namespace solvane::engine {

class TPrepareCutOff {
 public:
  // What the check's context watches while the check prepares.
  std::stop_token Token() const { return FStop.get_token(); }
  // A signal came: while the check prepares, its waits end; after that, nothing.
  void CutOff();
  // Preparing is over: AtEnd (the check ending its cut-off) runs, and no cut-off
  // comes after it.
  void End(const std::function<void()>& AtEnd);

 private:
  std::mutex FMutex;
  bool FPreparing = true;
  std::stop_source FStop;
};

}  // namespace solvane::engine
