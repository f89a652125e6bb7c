// The folder a run keeps its record in when it is named no file: new for each
// run, however quickly they follow each other, and refused in words the
// engineer can act on when it cannot be made.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/CheckLookup.h"
#include "host/Session.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    Parent = fs::temp_directory_path() / ("solvane-run-folder-" + std::to_string(getpid()));
    fs::create_directories(Parent);
    Check.ClassName = "Checkpowersupply.TCheckPowerSupply";
  }
  void TearDown() override { fs::remove_all(Parent); }

  fs::path Parent;
  engine::TCheckChoice Check;
};

TEST_F(RunFolder, EachRunGetsAFolderOfItsOwnEvenInTheSameSecond) {
  std::set<fs::path> Folders;
  for (int I = 0; I < 3; ++I) {
    const fs::path Record = host::RunFolderRecord(Parent, Check);
    EXPECT_EQ(Record.filename(), "01-Checkpowersupply.TCheckPowerSupply.jsonl");
    EXPECT_THAT(Record.parent_path().filename().string(),
                MatchesRegex("run-[0-9]{8}-[0-9]{6}(-[0-9]+)?"));
    EXPECT_TRUE(fs::is_directory(Record.parent_path()));
    EXPECT_FALSE(fs::exists(Record)) << "the record sink makes the file";
    std::ofstream(Record) << "{}\n";  // a run's record, which the next must not write over
    Folders.insert(Record.parent_path());
  }
  EXPECT_EQ(Folders.size(), 3U);
}

TEST_F(RunFolder, AFolderThatCannotBeMadeIsRefusedNamingTheWayOut) {
  const fs::path File = Parent / "a-file";
  std::ofstream(File) << "not a folder";
  try {
    host::RunFolderRecord(File, Check);
    FAIL() << "a folder inside a file was made";
  } catch (const engine::EHostError& E) {
    EXPECT_THAT(E.what(), HasSubstr(File.string() + "/run-"));
    EXPECT_THAT(E.what(), HasSubstr("--record FILE"));
  }
}

}  // namespace
}  // namespace solvane::test
