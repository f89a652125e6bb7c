#pragma once

// Visit folders for the history's tests: the report's fixture visit, its
// instrument named as a visit of today names it.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/report/ReportTestFiles.h"

namespace solvane::history::test {

// What a history command said on its output and on its error stream.
struct TOutput {
  std::ostringstream Out;
  std::ostringstream Err;
};

inline std::filesystem::path VisitWithSerial(const report::test::TTempFolder& Temp,
                                             const std::string& Serial,
                                             const std::string& Name = "visit") {
  const std::filesystem::path Folder = Temp.Path() / Name;
  std::filesystem::copy(report::test::FixtureVisit(), Folder);
  nlohmann::json Visit = nlohmann::json::parse(std::ifstream(Folder / "visit.json"));
  Visit["instrument"]["serial_number"] = Serial;
  Visit["instrument"]["software_version"] = "1.5.0.801";
  Visit["instrument"]["block_type"] = 3;
  Visit["engineer"] = "A. Jones";
  Visit["site"] = "Lab 3";
  std::ofstream(Folder / "visit.json") << Visit.dump(2);
  return Folder;
}

}  // namespace solvane::history::test
