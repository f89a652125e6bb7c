#include "engine/Answers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using engine::EAnswerError;
using engine::ParseAnswers;
using engine::TAnswer;
using ::testing::HasSubstr;

TEST(Answers, ParsesEveryKindInOrder) {
  const auto A = ParseAnswers(" next, yes,no ,5, 12,wait:2.5,end, scan:ABC-123 ");
  ASSERT_EQ(A.size(), 8u);
  EXPECT_EQ(A[0].Kind, TAnswer::TKind::Next);
  EXPECT_EQ(A[1].Kind, TAnswer::TKind::Yes);
  EXPECT_EQ(A[2].Kind, TAnswer::TKind::No);
  EXPECT_EQ(A[3].Kind, TAnswer::TKind::Button);
  EXPECT_EQ(A[3].Button, 5);
  EXPECT_EQ(A[4].Button, 12);
  EXPECT_EQ(A[5].Kind, TAnswer::TKind::Wait);
  EXPECT_DOUBLE_EQ(A[5].Seconds, 2.5);
  EXPECT_EQ(A[6].Kind, TAnswer::TKind::End);
  EXPECT_EQ(A[7].Kind, TAnswer::TKind::Scan);
  EXPECT_EQ(A[7].Code, "ABC-123");
  EXPECT_TRUE(A[7].IsAnswer()) << "a scan waits for the host's scanning mode";
  EXPECT_TRUE(ParseAnswers("").empty());
}

TEST(Answers, RepeatWaitsForTheRunAndIsNoAnswerToAQuestion) {
  const auto A = ParseAnswers("repeat,block:4");
  ASSERT_EQ(A.size(), 2u);
  EXPECT_EQ(A[0].Kind, TAnswer::TKind::Repeat);
  EXPECT_FALSE(A[0].IsAnswer());
  EXPECT_EQ(A[1].Kind, TAnswer::TKind::Action);
}

TEST(Answers, RefusesBadTokensSayingWhichAndWhy) {
  const std::pair<const char*, const char*> Cases[] = {
      {"next,maybe", "answer 2: bad answer \"maybe\""},
      {"4", "buttons are numbered from 5"},
      {"wait:", "wait takes a number of seconds"},
      {"wait:-1", "wait takes a number of seconds"},
      {"wait:3s", "wait takes a number of seconds"},
      {"next,,yes", "answer 2 is empty"},
      {"99999999999", "buttons are numbered from 5"},
      {"scan:", "scan takes the barcode read"},
      {"block:256", "block type code of 0 to 255"},
      {"block:x", "block type code of 0 to 255"},
  };
  for (const auto& [List, Message] : Cases) {
    try {
      ParseAnswers(List);
      ADD_FAILURE() << List << " was accepted";
    } catch (const EAnswerError& E) {
      EXPECT_THAT(E.what(), HasSubstr(Message)) << List;
    }
  }
}

}  // namespace
}  // namespace solvane::test
