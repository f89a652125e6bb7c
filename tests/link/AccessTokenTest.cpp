// The access token: random, compared whole, kept in a file only its owner reads.

#include "link/AccessToken.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace solvane::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

TEST(AccessToken, IsThirtyTwoRandomBytesInHex) {
  const std::string Token = NewToken();
  EXPECT_THAT(Token, MatchesRegex("[0-9a-f]{64}"));
  EXPECT_NE(Token, NewToken());
}

TEST(AccessToken, MatchesOnlyWhole) {
  const std::string Token = "Bearer 0123abcd";
  EXPECT_TRUE(SameToken(Token, Token));
  for (const std::string Given : {"", "Bearer 0123abc", "Bearer 0123abcde", "Bearer 0123abce"}) {
    EXPECT_FALSE(SameToken(Given, Token)) << Given;
  }
  EXPECT_FALSE(SameToken("", "")) << "an empty token lets nobody in";
}

class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Path = (std::filesystem::temp_directory_path() /
            ("solvane-token-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
  }
  void TearDown() override { std::filesystem::remove(Path); }
  std::string Path;
};

TEST_F(TokenFile, IsWrittenForItsOwnerOnlyAndReadBack) {
  const std::string Token = NewToken();
  WriteTokenFile(Path, Token);
  struct stat Info {};
  ASSERT_EQ(::stat(Path.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600U);
  EXPECT_EQ(ReadTokenFile(Path), Token);
}

// A new token goes into a new file: never over one that is there, nor through
// a link someone left at its name (which would write wherever it points).
TEST_F(TokenFile, IsNeverWrittenOverAFileOrThroughALink) {
  std::ofstream(Path) << "someone else's file\n";
  EXPECT_THROW(WriteTokenFile(Path, NewToken()), std::runtime_error);
  std::ifstream Kept(Path);
  std::string Line;
  std::getline(Kept, Line);
  EXPECT_EQ(Line, "someone else's file");
  std::filesystem::remove(Path);

  const std::string Target = Path + ".target";
  std::filesystem::create_symlink(Target, Path);
  EXPECT_THROW(WriteTokenFile(Path, NewToken()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(Target)) << "written through the link";
}

// What a token file holds must be as strong as a generated token, and the file
// must be the user's own regular file; the message names the file, never the token.
TEST_F(TokenFile, AWeakTokenAFileOfAnotherUserOrAFifoIsRefused) {
  const struct {
    const char* Token;
    bool Refused;
  } Strengths[] = {
      {"0123456789abcdef", true},                               // 64 bits
      {"0123456789abcdef0123456789abcdef", true},               // 128 bits
      {"Zq7vR2mK9pL4xW8nB3cT6yH1jF5gD0sAeUuIoOiPlMkN", false},  // 44 alphanumerics
  };
  for (const auto& Case : Strengths) {
    std::filesystem::remove(Path);
    std::ofstream(Path) << Case.Token << "\n";
    ::chmod(Path.c_str(), 0600);
    if (Case.Refused) {
      try {
        ReadTokenFile(Path);
        ADD_FAILURE() << "a weak token was taken: " << Case.Token;
      } catch (const std::runtime_error& E) {
        EXPECT_THAT(E.what(), AllOf(HasSubstr("weaker"), Not(HasSubstr(Case.Token))));
      }
    } else {
      EXPECT_EQ(ReadTokenFile(Path), Case.Token);
    }
  }
  std::filesystem::remove(Path);
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
  EXPECT_THROW(ReadTokenFile(Path), std::runtime_error) << "nor does it wait on a FIFO";
  std::filesystem::remove(Path);
  WriteTokenFile(Path, NewToken());
  if (::geteuid() == 0 && ::chown(Path.c_str(), 65534, 65534) == 0) {
    try {
      ReadTokenFile(Path);
      ADD_FAILURE() << "another user's token file was taken";
    } catch (const std::runtime_error& E) {
      EXPECT_THAT(E.what(), HasSubstr("another user"));
    }
  }
}

TEST_F(TokenFile, OthersCanReadIsRefusedWithoutShowingTheToken) {
  const std::string Token = NewToken();
  WriteTokenFile(Path, Token);
  ::chmod(Path.c_str(), 0640);
  try {
    ReadTokenFile(Path);
    FAIL() << "a token others can read was used";
  } catch (const std::runtime_error& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr(Path), HasSubstr("chmod 600"), Not(HasSubstr(Token))));
  }
  EXPECT_THROW(ReadTokenFile(Path + ".missing"), std::runtime_error);
}

}  // namespace
}  // namespace solvane::test
