// Every reply of the command layer survives the trip through the link: what a
// device writes with ToLinkReply a check reads back with ReplyOf, field by field
// and in declaration order.

#include "platform/instrument/Replies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

#include "platform/jobs/OrbCheckBase.h"
#include "tests/support/CheckHarness.h"
#include "tests/support/ReplySamples.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

template <class TReply>
class ReplyRoundTrip : public ::testing::Test {};

TYPED_TEST_SUITE(ReplyRoundTrip, TAllReplies);

TYPED_TEST(ReplyRoundTrip, WhatTheDeviceWritesTheCheckReadsBackInDeclarationOrder) {
  const TypeParam Written = Sample<TypeParam>();
  ASSERT_FALSE(Written == TypeParam{}) << "the sample must differ from the default";
  const TLinkReply Link = ToLinkReply(Written, {true, 4, "busy"});

  std::vector<std::string> Order;
  for (const auto& [Name, Value] : Link.Fields) {
    Order.push_back(Name);
  }
  EXPECT_EQ(Order, ReplyFieldNames<TypeParam>());
  EXPECT_EQ(Decode<TypeParam>(Link), Written);
  EXPECT_TRUE(Link.Common.ErrorFlag);
}

TYPED_TEST(ReplyRoundTrip, AMissingFieldIsNamedWithItsCommand) {
  TLinkReply Link = ToLinkReply(Sample<TypeParam>());
  const std::string Dropped = Link.Fields.back().first;
  Link.Fields.pop_back();
  try {
    Decode<TypeParam>(Link, "TSome.Command");
    FAIL() << "a reply without \"" << Dropped << "\" was read";
  } catch (const ECommandError& E) {
    EXPECT_THAT(E.what(), HasSubstr("\"TSome.Command\""));
    EXPECT_THAT(E.what(), HasSubstr("\"" + Dropped + "\""));
  }
}

TEST(Replies, ValuesOutsideAFieldsTypeOrLayoutAreRefused) {
  TLinkReply Position;
  Position.Set(ReplyFieldNames<TAxisPositionReply>().at(0), std::int64_t{1} << 40);
  EXPECT_THROW(Decode<TAxisPositionReply>(Position), ECommandError);

  TInstrumentStatesReply States;
  const std::string Layout = ReplyFieldNames<TInstrumentStatesReply>().at(0);
  TLinkReply Short = ToLinkReply(States);
  Short.Set(Layout, std::vector<std::int64_t>(15, 0));
  try {
    Decode<TInstrumentStatesReply>(Short, "TModuleResourceServer.GetAllInstrumentStates");
    FAIL() << "a short state layout was read";
  } catch (const ECommandError& E) {
    EXPECT_THAT(E.what(), HasSubstr("carries 15 values instead of 19"));
  }
  TLinkReply Wide = ToLinkReply(States);
  Wide.Set(Layout, std::vector<std::int64_t>(19, 256));
  EXPECT_THROW(Decode<TInstrumentStatesReply>(Wide), ECommandError);
}

// Every integer of a filter's run is a 32-bit value: one beyond is refused naming
// its wheel's field, never cut to its low bits; the extremes read back whole.
TEST(Replies, AFilterSetValueBeyondThirtyTwoBitsIsRefusedNamingItsWheel) {
  constexpr std::int64_t Highest = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t Lowest = std::numeric_limits<std::int32_t>::min();
  struct TCase {
    bool Excitation;
    std::size_t Index;  // within the wheel's one filter run
    std::int64_t Value;
    bool Refused;
  };
  const std::vector<TCase> Cases = {
      {true, 1, Highest + 1, true},
      {true, 11, Lowest - 1, true},
      {false, 4, std::int64_t{1} << 40, true},
      {false, 10, -(std::int64_t{1} << 33), true},
      {true, 1, Highest, false},
      {false, 10, Lowest, false},
  };
  const std::string Command = "TModuleResourceServer.GetFilters";
  for (const auto& C : Cases) {
    TFiltersReply Reply{"VT730 II", std::vector<std::int64_t>(12, 1),
                        std::vector<std::int64_t>(11, 1)};
    (C.Excitation ? Reply.ExFilters : Reply.EmFilters).at(C.Index) = C.Value;
    TResponseObject R;
    R.Assign(Command, ToLinkReply(Reply));
    const std::string Row = (C.Excitation ? "ex " : "em ") + std::to_string(C.Value);
    if (!C.Refused) {
      EXPECT_NO_THROW(FiltersFromResponse(R)) << Row;
      continue;
    }
    const char* Field =
        C.Excitation ? TFiltersReply::ExFiltersField : TFiltersReply::EmFiltersField;
    try {
      FiltersFromResponse(R);
      ADD_FAILURE() << Row << " was read";
    } catch (const ECommandError& E) {
      EXPECT_STREQ(E.what(), FieldOutOfRange(Command, Field, C.Value).what()) << Row;
    }
  }
}

TEST(Replies, TheStatesCarryTheLoadingStateAtByteFifteenThenLampBlockTypeAndSystemState) {
  const TLinkReply Link = ToLinkReply(Sample<TInstrumentStatesReply>());
  const auto& Bytes = std::get<std::vector<std::int64_t>>(Link.Fields.at(0).second);
  ASSERT_EQ(Bytes.size(), 19u);
  EXPECT_EQ(Bytes[15], 133);
  EXPECT_EQ(Bytes[16], 4);
  EXPECT_EQ(Bytes[17], 5);
  EXPECT_EQ(Bytes[18], 255);
  EXPECT_EQ(std::get<std::string>(Link.Fields.at(1).second), "2711");
}

TEST(Replies, TheBaseReadsLoadingStateLampStateAndBlockTypeFromTheInstrumentStates) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates",
               ToLinkReply(Sample<TInstrumentStatesReply>()));
  auto Check = H.Make<TOrbCheckBase>(1);
  EXPECT_EQ(Check->GetLoadingState(), 133);  // unmasked
  EXPECT_EQ(Check->GetLampState(), 4);
  EXPECT_EQ(Check->GetBlockType(), 5);
  EXPECT_EQ(H.Link.CountOf("TModuleResourceServer.GetAllInstrumentStates"), 3);
  EXPECT_EQ(H.Link.CallTexts().size(), 3u);
}

}  // namespace
}  // namespace solvane::test
