// Replacing a file whole through the OS services' files: the new bytes or the
// old file, never a part, no temporary left behind, and an error that names the
// file and the step that failed.

#include "platform/jobs/Files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// A folder of the test's own, gone with it.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string Template = (fs::temp_directory_path() / "solvane-files-XXXXXX").string();
    Path = ::mkdtemp(Template.data());
  }
  ~TScratchFolder() {
    std::error_code Ignored;
    fs::remove_all(Path, Ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  void Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(Path / Name, std::ios::binary) << Text;
  }
  std::string Read(const std::string& Name) const {
    std::ifstream In(Path / Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> Out;
    for (const auto& E : fs::directory_iterator(Path)) {
      Out.push_back(E.path().filename().string());
    }
    std::sort(Out.begin(), Out.end());
    return Out;
  }

  fs::path Path;
};

// The system's files, but the step named Step fails as a full disk would; a
// write fails after half of its bytes are out.
class TFailingFiles final : public TFileSystem {
 public:
  explicit TFailingFiles(std::string Step) : FStep(std::move(Step)) {}
  TFileDescriptor CreateNew(const fs::path& Path) const override {
    FailAt("create");
    return TFileSystem::CreateNew(Path);
  }
  void Write(const TFileDescriptor& File, std::string_view Bytes) const override {
    if (FStep == "write") {
      TFileSystem::Write(File, Bytes.substr(0, Bytes.size() / 2));
    }
    FailAt("write");
    TFileSystem::Write(File, Bytes);
  }
  void Sync(const TFileDescriptor& File) const override {
    FailAt("sync");
    TFileSystem::Sync(File);
  }
  void Rename(const fs::path& From, const fs::path& To) const override {
    FailAt("rename");
    TFileSystem::Rename(From, To);
  }
  void SyncFolder(const fs::path& Folder) const override {
    FailAt("sync folder");
    TFileSystem::SyncFolder(Folder);
  }

 private:
  void FailAt(const char* Step) const {
    if (FStep == Step) {
      throw std::system_error(ENOSPC, std::generic_category(), Step);
    }
  }
  std::string FStep;
};

TEST(ReplaceFile, ReplacesTheFileWholeAndLeavesNothingElse) {
  const TScratchFolder Folder;
  const TFileSystem Files;
  Files.ReplaceFile(Folder.Path / "visit.json", "first\n");
  EXPECT_EQ(Folder.Read("visit.json"), "first\n") << "made where it was missing";
  Files.ReplaceFile(Folder.Path / "visit.json", std::string(100'000, 'x'));
  EXPECT_EQ(Folder.Read("visit.json"), std::string(100'000, 'x')) << "a longer file in full";
  Files.ReplaceFile(Folder.Path / "visit.json", "");
  EXPECT_EQ(Folder.Read("visit.json"), "") << "a shorter one keeps nothing of the old";
  EXPECT_THAT(Folder.Names(), ElementsAre("visit.json"));
}

// A link at the file is replaced by the file; what it pointed at is untouched.
TEST(ReplaceFile, ALinkAtTheFileIsReplacedNotFollowed) {
  const TScratchFolder Folder;
  Folder.Write("victim", "precious");
  fs::create_symlink(Folder.Path / "victim", Folder.Path / "page.html");
  TFileSystem().ReplaceFile(Folder.Path / "page.html", "<html/>");
  EXPECT_EQ(Folder.Read("victim"), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder.Path / "page.html")));
  EXPECT_EQ(Folder.Read("page.html"), "<html/>");
}

// A failure at any step up to the rename leaves the old file as it was and no
// temporary; after the rename the new file stands and the error says the
// folder was not flushed. Every error names the file, the step and the cause.
TEST(ReplaceFile, AFailureAtAnyStepLeavesTheOldFileOrTheNewAndNoTemporary) {
  const struct {
    const char* Step;
    const char* Said;
    const char* Left;
  } Cases[] = {
      {"create", "cannot create a temporary file for ", "old"},
      {"write", "cannot write ", "old"},
      {"sync", "cannot flush ", "old"},
      {"rename", "cannot replace ", "old"},
      {"sync folder", "cannot flush the folder of ", "new"},
  };
  for (const auto& Case : Cases) {
    const TScratchFolder Folder;
    Folder.Write("report.html", "old");
    const fs::path File = Folder.Path / "report.html";
    try {
      TFailingFiles(Case.Step).ReplaceFile(File, "new");
      ADD_FAILURE() << Case.Step << ": no error";
    } catch (const EFileError& E) {
      EXPECT_EQ(std::string(E.what()),
                Case.Said + File.string() + ": " +
                    std::make_error_code(std::errc::no_space_on_device).message())
          << Case.Step;
      EXPECT_EQ(E.File(), File) << Case.Step;
      EXPECT_EQ(E.Error(), std::errc::no_space_on_device) << Case.Step;
    }
    EXPECT_EQ(Folder.Read("report.html"), Case.Left) << Case.Step;
    EXPECT_THAT(Folder.Names(), ElementsAre("report.html")) << Case.Step << ": a temporary is left";
  }
}

// Failures of the system itself, not of a stand-in: the folder is missing, or a
// folder stands where the file goes and the rename cannot replace it.
TEST(ReplaceFile, TheSystemsOwnFailuresNameTheFileAndLeaveNoTemporary) {
  const TScratchFolder Folder;
  const TFileSystem Files;
  try {
    Files.ReplaceFile(Folder.Path / "gone" / "c.html", "new");
    ADD_FAILURE() << "written into a missing folder";
  } catch (const EFileError& E) {
    EXPECT_THAT(E.what(), HasSubstr("cannot create a temporary file for " +
                                    (Folder.Path / "gone" / "c.html").string() + ": "));
    EXPECT_EQ(E.Error(), std::errc::no_such_file_or_directory);
  }
  fs::create_directories(Folder.Path / "c.html" / "inside");
  try {
    Files.ReplaceFile(Folder.Path / "c.html", "new");
    ADD_FAILURE() << "a folder was replaced";
  } catch (const EFileError& E) {
    EXPECT_THAT(E.what(), HasSubstr("cannot replace " + (Folder.Path / "c.html").string()));
  }
  EXPECT_THAT(Folder.Names(), ElementsAre("c.html"));
  EXPECT_TRUE(fs::exists(Folder.Path / "c.html" / "inside"));
}

// What the rename moves is a fresh regular file beside the target, written in
// full and flushed, under a name of its own each time.
TEST(ReplaceFile, TheTemporaryIsAFreshFileBesideTheTarget) {
  class TWatchingFiles final : public TFileSystem {
   public:
    void Rename(const fs::path& From, const fs::path& To) const override {
      Seen.push_back(From);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(From)));
      EXPECT_EQ(From.parent_path(), To.parent_path());
      EXPECT_EQ(fs::file_size(From), 5u) << "written in full before it replaces the file";
      TFileSystem::Rename(From, To);
    }
    mutable std::vector<fs::path> Seen;
  };
  const TScratchFolder Folder;
  const TWatchingFiles Files;
  Files.ReplaceFile(Folder.Path / "a.xml", "12345");
  Files.ReplaceFile(Folder.Path / "a.xml", "67890");
  ASSERT_EQ(Files.Seen.size(), 2u);
  EXPECT_THAT(Files.Seen[0].filename().string(),
              ::testing::MatchesRegex("a\\.xml\\.[0-9a-f]{16}\\.tmp"));
  EXPECT_NE(Files.Seen[0], Files.Seen[1]);
  EXPECT_EQ(Folder.Read("a.xml"), "67890");
}

}  // namespace
}  // namespace solvane::test
