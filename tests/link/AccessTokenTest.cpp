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
  {
    std::ofstream Loose(Path);  // an older file that anybody could read
  }
  ::chmod(Path.c_str(), 0644);
  WriteTokenFile(Path, Token);
  struct stat Info {};
  ASSERT_EQ(::stat(Path.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600U);
  EXPECT_EQ(ReadTokenFile(Path), Token);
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
