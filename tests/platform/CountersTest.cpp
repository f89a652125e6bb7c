#include "platform/instrument/Counters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

TEST(Counters, TextRoundTripsThroughTheCounterBlock) {
  TCounters C;
  C.LampOperatingTime = std::numeric_limits<std::int32_t>::max();
  C.LampIntensity1 = -5;
  C.LampIntensity2 = 0;
  C.LampMinIntensity = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(C.Text(), "2147483647\r\n-5\r\n0\r\n-2147483648\r\n");
  EXPECT_EQ(TCounters(C.Text()), C);
}

TEST(Counters, ReadsTheFieldsInBlockOrderWithEitherLineEnd) {
  for (const std::string Text : {"30120\n5200\n5400\n4500", "30120\r\n5200\r\n5400\r\n4500\r\n"}) {
    const TCounters C(Text);
    EXPECT_EQ(C.LampOperatingTime, 30120) << Text;
    EXPECT_EQ(C.LampIntensity1, 5200) << Text;
    EXPECT_EQ(C.LampIntensity2, 5400) << Text;
    EXPECT_EQ(C.LampMinIntensity, 4500) << Text;
  }
}

struct TMalformedCase {
  const char* Name;
  const char* Text;
  const char* Message;  // what the error must say
};

class MalformedCounterBlock : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(MalformedCounterBlock, IsRefusedNamingTheLine) {
  const TMalformedCase& C = GetParam();
  try {
    TCounters Counters(C.Text);
    FAIL() << C.Name << ": accepted";
  } catch (const ECountersFormat& E) {
    EXPECT_THAT(E.what(), HasSubstr(C.Message)) << C.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedCounterBlock,
    ::testing::Values(TMalformedCase{"Empty", "", "expected 4 lines, got 0"},
                      TMalformedCase{"ThreeLines", "1\n2\n3\n", "expected 4 lines, got 3"},
                      TMalformedCase{"FiveLines", "1\n2\n3\n4\n5\n", "expected 4 lines, got 5"},
                      TMalformedCase{"Word", "1\nabc\n3\n4\n", "line 1 (first lamp intensity)"},
                      TMalformedCase{"EmptyLine", "1\n2\n\n4\n", "line 2 (second lamp intensity)"},
                      TMalformedCase{"PlusSign", "+1\n2\n3\n4\n", "line 0 (lamp operating time)"},
                      TMalformedCase{"Blank", "1\n2\n3\n 4\n", "line 3 (minimum lamp intensity)"},
                      TMalformedCase{"Fraction", "1\n2.5\n3\n4\n", "line 1"},
                      TMalformedCase{"Beyond32Bits", "2147483648\n2\n3\n4\n", "line 0"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace solvane::test
