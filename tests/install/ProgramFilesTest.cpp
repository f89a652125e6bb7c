#include "platform/jobs/ProgramFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <tuple>

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ProgramFiles::TPlace;

// Where the file is before the program looks for it.
struct TFindCase {
  const char* Name;
  bool Beside;
  bool Installed;
  bool InstalledFolder;  // the program is installed: its installed folder exists
  bool ExpectInstalled;
};

class ProgramFilesFind : public ::testing::TestWithParam<std::tuple<TFindCase, TPlace>> {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() / ("solvane-program-files-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "bin");
  }
  void TearDown() override { fs::remove_all(Root); }

  static void Touch(const fs::path& File) {
    fs::create_directories(File.parent_path());
    std::ofstream(File) << "x";
  }

  fs::path Root;
};

TEST_P(ProgramFilesFind, PrefersBesideTheProgramThenTheInstalledFolder) {
  const auto& [C, Place] = GetParam();
  const fs::path Bin = Root / "bin";
  const fs::path Installed = (Bin / ProgramFiles::InstalledFolder(Place)).lexically_normal();
  if (C.Beside) {
    Touch(Bin / "file");
  }
  if (C.Installed) {
    Touch(Installed / "file");
  }
  if (C.InstalledFolder) {
    fs::create_directories(Installed);
  }
  EXPECT_EQ(ProgramFiles::Find(Bin, "file", Place), (C.ExpectInstalled ? Installed : Bin) / "file")
      << C.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProgramFilesFind,
    ::testing::Combine(::testing::Values(TFindCase{"beside only", true, false, false, false},
                                         TFindCase{"installed only", false, true, true, true},
                                         TFindCase{"both", true, true, true, false},
                                         TFindCase{"missing, installed", false, false, true, true},
                                         TFindCase{"missing, not installed", false, false, false,
                                                   false}),
                       ::testing::Values(TPlace::Libraries, TPlace::Data)));

}  // namespace
}  // namespace solvane::test
