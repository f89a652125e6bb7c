// What the host takes from its data folder and options for the platform: the
// test-parameter file and the performance counter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A data folder like the shipped one, with a parameter file of the test's own.
class TDataFolder {
 public:
  explicit TDataFolder(const std::string& Parameters) {
    char Name[] = "/tmp/solvane-data-XXXXXX";
    FPath = mkdtemp(Name);
    for (const char* File : {"instructions.json", "catalogue.json"}) {
      fs::copy_file(SourcePath(std::string("data/") + File), FPath / File);
    }
    std::ofstream(FPath / "parameters.json") << Parameters;
  }
  ~TDataFolder() { fs::remove_all(FPath); }
  std::string Path() const { return FPath.string(); }

 private:
  fs::path FPath;
};

TEST(PlatformRun, AMalformedParameterFileStopsTheHostNamingTheField) {
  const TDataFolder Data(R"({"2210": {"MaxNumberOfHotPixels": {"upper": "many"}}})");
  const auto Run =
      RunHost({"--data", Data.Path(), "run", "Checkpowersupply.TCheckPowerSupply"}, false);
  EXPECT_EQ(Run.Exit, 3) << Run.Output;
  EXPECT_THAT(Run.Output,
              HasSubstr("parameters.json: 2210.MaxNumberOfHotPixels.upper: expected a number"));
}

TEST(PlatformRun, AWellFormedParameterFileLetsTheCheckRun) {
  const TDataFolder Data(R"({"2210": {"MaxNumberOfHotPixels": {"upper": 150}}})");
  const auto Run = RunHost({"--data", Data.Path(), "run", "Checkpowersupply.TCheckPowerSupply",
                            "--no-performance-counter"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
}

}  // namespace
}  // namespace solvane::test
