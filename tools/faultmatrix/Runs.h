#pragma once

// Runs of the solvane program for the matrix: the checks there are, and one
// check on the simulator in process, in virtual time.

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/faultmatrix/FaultMatrix.h"

namespace solvane::faultmatrix {

struct TSetup {
  std::string Program;
  std::filesystem::path DataDir;
  std::filesystem::path Work;
  std::chrono::seconds Guard{60};
};

// A record file's lines; none when it is missing.
std::vector<nlohmann::json> ReadRecord(const std::filesystem::path& File);

std::vector<std::string> ListChecks(const TSetup& Setup);

// One run of a check with the scenario given; Name names its files in the work folder.
// A signalled run goes in real time, so the signal comes while the check waits.
TRunEnd RunCheck(const TSetup& Setup, const TCheckScript& Script, const nlohmann::json& Scenario,
                 const std::string& Name, bool Signalled = false);

// The script of a check: its entry in the engineer scripts, or none.
TCheckScript ScriptOf(const std::map<std::string, TCheckScript>& Scripts,
                      const std::string& ClassName);

}  // namespace solvane::faultmatrix
