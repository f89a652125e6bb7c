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

// Runs Program with Args, standard input empty, standard output and error into
// LogFile; kills it when it is still running after Guard.
TProcessEnd RunProcess(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& LogFile, std::chrono::seconds Guard);

}  // namespace solvane::faultmatrix
