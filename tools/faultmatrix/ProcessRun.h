#pragma once

// One run of the solvane program as a child process, with a wall-clock guard.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace solvane::faultmatrix {

struct TProcessEnd {
  std::optional<int> Exit;  // none: ended by a signal or by the guard
  int Signal = 0;
  bool HangGuard = false;
};

// A signal sent to the child once it has run for a while.
struct TSignalAt {
  int Signal = 0;
  std::chrono::milliseconds After{0};
};

// Runs Program with Args, standard input empty, standard output and error into
// LogFile; sends it Signal where given; kills it when it is still running after Guard.
TProcessEnd RunProcess(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& LogFile, std::chrono::seconds Guard,
                       std::optional<TSignalAt> Signal = std::nullopt);

}  // namespace solvane::faultmatrix
