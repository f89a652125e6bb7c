#pragma once

// The engineer at the station's page: the inputs the driving page posts, in
// order. A person: an input that does not fit gets a note and the engineer
// answers again.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/EngineerSource.h"

namespace solvane::server {

// Why a run ends when the station stops under it.
inline constexpr const char* StoppedReason = "the station stopped";

class TPageSource final : public engine::IEngineerSource {
 public:
  // An input from the page, for the run in progress.
  void Post(engine::TAnswer Input);
  // A new run from the page: what was posted for the one before is dropped.
  void Clear();

  void Begin() override;
  std::optional<engine::TAnswer> Next(const engine::TSourceContext& Context) override;
  void Wake() override;
  bool Scripted() const override { return false; }
  std::string ExhaustedReason() const override { return StoppedReason; }

 private:
  std::mutex FMutex;
  std::condition_variable FPosted;
  std::deque<engine::TAnswer> FInputs;
  bool FWoken = false;
};

}  // namespace solvane::server
