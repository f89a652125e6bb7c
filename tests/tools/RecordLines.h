#pragma once

// A small record for the fault matrix's tests, one JSON text per line.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace solvane::faultmatrix {

inline std::vector<nlohmann::json> Record(const std::vector<std::string>& Lines) {
  std::vector<nlohmann::json> Out;
  for (const auto& L : Lines) {
    Out.push_back(nlohmann::json::parse(L));
  }
  return Out;
}

}  // namespace solvane::faultmatrix
