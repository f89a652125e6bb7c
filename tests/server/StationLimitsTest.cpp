// What the station takes from a connection before any route sees it, and the
// checks of what `solvane serve` is given: pure functions, case by case.

#include <gtest/gtest.h>

#include <string>

#include "server/ContentPolicy.h"
#include "server/RequestLimits.h"
#include "server/ServeCommand.h"
#include "server/Station.h"

namespace solvane::server {
namespace {

TEST(RequestLimits, AHeadIsTakenWholeSmallAndOfFewLines) {
  const TDoorLimits Limits;
  const std::string Get = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n\r\n";
  std::string ManyLines = "GET / HTTP/1.1\r\n";
  for (std::size_t I = 0; I < Limits.MaxHeadLines; ++I) {
    ManyLines += "X-A: 1\r\n";
  }
  const struct {
    const char* Name;
    std::string Bytes;
    THeadState Expected;
    std::size_t Length;
  } Cases[] = {
      {"a whole head", Get, THeadState::Complete, Get.size()},
      {"a head and its body", Get + "{\"input\":\"next\"}", THeadState::Complete, Get.size()},
      {"half a head", Get.substr(0, 30), THeadState::Incomplete, 0},
      {"nothing yet", "", THeadState::Incomplete, 0},
      {"too many header lines, unfinished", ManyLines, THeadState::TooLarge, 0},
      {"too many header lines, finished", ManyLines + "\r\n", THeadState::TooLarge, 0},
      {"a flood of bare line feeds", "GET / HTTP/1.1" + std::string(5000, '\n'),
       THeadState::TooLarge, 0},
      {"one header line as large as the limit",
       "GET / HTTP/1.1\r\nX-A: " + std::string(Limits.MaxHeadBytes, 'a'), THeadState::TooLarge, 0},
      {"a head just under the limit",
       "GET / HTTP/1.1\r\nX-A: " + std::string(Limits.MaxHeadBytes - 30, 'a') + "\r\n\r\n",
       THeadState::Complete, Limits.MaxHeadBytes - 5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const THeadScan Scan = ScanHead(Case.Bytes, Limits);
    EXPECT_EQ(Scan.State, Case.Expected);
    EXPECT_EQ(Scan.Length, Case.Length);
  }
}

TEST(RequestLimits, TheEventStreamIsKnownByItsDecodedPath) {
  const struct {
    const char* Head;
    bool Stream;
  } Cases[] = {
      {"GET /api/events?page=p HTTP/1.1\r\nHost: h\r\n\r\n", true},
      {"GET /api/events HTTP/1.1\r\n\r\n", true},
      {"GET /api/%65vents?page=p HTTP/1.1\r\n\r\n", true},
      {"GET /api/eventsx HTTP/1.1\r\n\r\n", false},
      {"GET /api/state HTTP/1.1\r\n\r\n", false},
      {"POST /api/events HTTP/1.1\r\n\r\n", false},
      {"GET", false},
      {"", false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(AsksForEventStream(Case.Head), Case.Stream) << Case.Head;
  }
}

TEST(RequestLimits, NestingIsCountedOutsideStringsOnly) {
  const struct {
    std::string Text;
    bool Within;
  } Cases[] = {
      {R"({"checks":[{"check":1103,"answers":"next"}]})", true},
      {std::string(3, '['), true},
      {std::string(4, '['), false},
      {R"({"a":"[[[[[[[[[[["})", true},
      {R"({"a":"\"[[[[[[[[[["})", true},
      {R"({"a":"\\"}[[[)", true},
      {R"({"a":"\\"[[[[)", false},
      {"]]]]{[[", true},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(NestsWithin(Case.Text, 3), Case.Within) << Case.Text;
  }
  EXPECT_FALSE(NestsWithin(R"({"plan":{"checks":)" + std::string(200000, '['), MaxJsonDepth));
}

TEST(ContentPolicy, AReportRunsItsOwnInlineStyleAndScriptAndNothingElse) {
  EXPECT_EQ(HashSource(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  const std::string Html =
      "<html><head><style>p{}</style></head><body><script>go()</script>"
      "<script type=\"x\">more()</script></body></html>";
  const std::string Policy = ReportPolicy(Html);
  EXPECT_EQ(Policy, "default-src 'none'; style-src " + HashSource("p{}") + "; script-src " +
                        std::min(HashSource("go()"), HashSource("more()")) + " " +
                        std::max(HashSource("go()"), HashSource("more()")) +
                        "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  EXPECT_EQ(ReportPolicy("<p>no script</p>"),
            "default-src 'none'; style-src 'none'; script-src 'none'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
}

TEST(ServeOptions, TheStationListensOnAnAddressWrittenAsNumbers) {
  const struct {
    const char* Address;
    bool Takes;
    bool Loopback;
  } Cases[] = {
      {"127.0.0.1", true, true},    {"127.1.2.3", true, true}, {"::1", true, true},
      {"0.0.0.0", true, false},     {"::", true, false},       {"192.168.1.5", true, false},
      {"fe80::1", true, false},     {"", false, false},        {"localhost", false, false},
      {"127.0.0.1 ", false, false}, {"[::1]", false, false},   {"999.0.0.1", false, false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ListenAddressProblem(Case.Address).empty(), Case.Takes) << Case.Address;
    EXPECT_EQ(IsLoopback(Case.Address), Case.Loopback) << Case.Address;
  }
  EXPECT_NE(ListenAddressProblem("").find("not an empty one"), std::string::npos);
}

TEST(ServeOptions, ACheckNumberFromThePageIsTakenOnlyWhenAnIntHoldsIt) {
  const struct {
    TJson Value;
    std::optional<int> Number;
  } Cases[] = {
      {1101, 1101},
      {-3, -3},
      {2147483647, 2147483647},
      {TJson(std::int64_t{2147483648}), std::nullopt},
      {TJson(std::uint64_t{4294968397}), std::nullopt},
      {TJson(std::int64_t{-4294967295}), std::nullopt},
      {TJson(std::uint64_t{18446744073709551615U}), std::nullopt},
      {"1101", std::nullopt},
      {1101.0, std::nullopt},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(CheckNumber(Case.Value), Case.Number) << Case.Value.dump();
  }
}

}  // namespace
}  // namespace solvane::server
