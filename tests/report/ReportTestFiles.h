#pragma once

// Files for the report tests: the fixture visit in the source tree and records
// written into a temporary folder of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace solvane::report::test {

inline std::filesystem::path FixtureVisit() {
  return std::filesystem::path(SOLVANE_SOURCE_DIR) / "tests/report/fixtures/visit";
}

// A visit written before records and visit.json carried the whole outcome.
inline std::filesystem::path OlderFixtureVisit() {
  return std::filesystem::path(SOLVANE_SOURCE_DIR) / "tests/report/fixtures/older-visit";
}

inline std::filesystem::path Catalogue() {
  return std::filesystem::path(SOLVANE_SOURCE_DIR) / "data/catalogue.json";
}

// How often Part occurs in Text.
inline std::size_t Occurrences(const std::string& Text, const std::string& Part) {
  std::size_t Count = 0;
  for (auto At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    ++Count;
  }
  return Count;
}

// A start line of a record for the given check class and title.
inline std::string StartLine(const std::string& Class = "Checkpowersupply.TCheckPowerSupply",
                             const std::string& Title = "1.1.1 Check Power Supply") {
  return R"({"event":"start","t":2,"class":")" + Class + R"(","number":1101,"title":")" + Title +
         R"(","module":{"name":"Solvane","file_version":"1.5.0.801","product_version":"1.5.0.0801"},)"
         R"("instrument":{"kind":"simulator","scenario":null,"seed":1},"time_scale":"max","locale":"C"})";
}

// A temporary folder removed with the test.
class TTempFolder {
 public:
  TTempFolder() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name =
        "solvane-report-" + std::string(Info->test_suite_name()) + "-" + Info->name();
    std::replace(Name.begin(), Name.end(), '/', '_');
    FPath = std::filesystem::temp_directory_path() / Name;
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

  std::filesystem::path Write(const std::string& Name,
                              const std::vector<std::string>& Lines) const {
    const auto File = FPath / Name;
    std::ofstream Out(File);
    for (const auto& Line : Lines) {
      Out << Line << "\n";
    }
    return File;
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace solvane::report::test
