// `solvane serve` as the engineer starts and stops it: the options it refuses
// before it listens, what it warns about, and its exit status after SIGTERM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "StationClient.h"
#include "server/AccessGuard.h"
#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(ServeCommand, RefusesNonFiniteNumbersAndAddressesThatAreNoAddress) {
  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } Cases[] = {
      {{"--grace", "nan"}, "expected a number from 0 to 86400"},
      {{"--grace", "-nan"}, "expected a number from 0 to 86400"},
      {{"--grace", "inf"}, "expected a number from 0 to 86400"},
      {{"--grace", "1e999"}, "expected a number from 0 to 86400"},
      {{"--grace", "-1"}, "-1"},
      {{"--time-scale", "nan"}, "time scale"},
      {{"--time-scale", "inf"}, "time scale"},
      {{"--time-scale", "-inf"}, "time scale"},
      {{"--port", "nan"}, "--port"},
      {{"--port", "65536"}, "65536"},
      {{"--trace-level", "inf"}, "--trace-level"},
      {{"--listen", ""}, "an empty one"},
      {{"--listen", "localhost"}, "written as numbers"},
      {{"--listen", "127.0.0.1:8080"}, "written as numbers"},
      {{"--instrument", "bay 1=grpc://127.0.0.1:1"}, "not \"bay 1\""},
      {{"--instrument", std::string(33, 'a') + "=grpc://127.0.0.1:1"}, "1 to 32 letters"},
      {{"--instrument", "=grpc://127.0.0.1:1"}, "not \"\""},
      {{"--instrument", "a=grpc://127.0.0.1:1", "--instrument", "a=grpc://127.0.0.1:2"},
       "two instruments are named a"},
      {{"--instrument-token", "a"}, "NAME=FILE, not \"a\""},
      {{"--instrument-token", "a="}, "the access token of the instrument a names no file"},
      {{"--instrument", "a=grpc://127.0.0.1:1", "--instrument", "grpc://127.0.0.1:2",
        "--instrument-token", "b=/tmp/token"},
       "no --instrument names (they are a, 127.0.0.1-2)"},
      {{"--instrument-token", "a=/tmp/token"}, "(there are none)"},
      {{"--instrument", "a=grpc://127.0.0.1:1", "--instrument-token", "a=/tmp/1",
        "--instrument-token", "a=/tmp/2"},
       "the access token of the instrument a is given twice"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Args = {"serve"};
    Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
    const THostRun Run = RunHost(Args, /*WithRecord=*/false);
    SCOPED_TRACE(Case.Args.front() + " " + Case.Args.back());
    EXPECT_EQ(Run.Exit, 3) << Run.Output;
    EXPECT_THAT(Run.Output, HasSubstr(Case.Says));
    EXPECT_THAT(Run.Output, ::testing::Not(HasSubstr("Station:"))) << "it never listened";
  }
}

// `solvane serve` in a process of its own, on virtual time.
class TServeProcess : public TBackgroundHost {
 public:
  explicit TServeProcess(std::vector<std::string> Args)
      : TBackgroundHost(WithServe(std::move(Args))) {}

  // Reads the output up to the line with the station's address; the lines before it go to Seen.
  bool Started(std::string& Seen) {
    static const std::regex Address(R"(Station: http://.+:(\d+)/\?token=([0-9a-f]+))");
    std::smatch Match;
    if (!ReadUntil(Address, Match, Seen)) {
      return false;
    }
    Port = std::stoi(Match[1]);
    Token = Match[2];
    return true;
  }

  int Port = 0;
  std::string Token;

 private:
  static std::vector<std::string> WithServe(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"serve", "--time-scale", "max"});
    return Args;
  }
};

TEST(ServeCommand, ExitsZeroAfterSigtermUnlessItHadToCutARunShort) {
  const fs::path Out =
      fs::temp_directory_path() / ("solvane-serve-test-" + std::to_string(getpid()));
  fs::remove_all(Out);
  std::string Seen;
  {
    TServeProcess Idle({"--out", Out.string()});
    ASSERT_TRUE(Idle.Started(Seen));
    EXPECT_EQ(Idle.Stop(SIGTERM), 0) << "nothing was going";
  }
  TServeProcess Busy({"--out", Out.string()});
  ASSERT_TRUE(Busy.Started(Seen));
  TStationPage Engineer(Busy.Port, Busy.Token, "engineer");
  Engineer.Open();
  ASSERT_EQ(Engineer.Post("/api/run", {{"check", 1103}}).Status, 202);
  ASSERT_FALSE(
      Engineer.WaitForStation([](const auto& S) { return S["prompt"].is_object(); }).is_null());
  EXPECT_EQ(Busy.Stop(SIGTERM), 2) << "the cover heater's run was cut short: no verdict to sign";
  fs::remove_all(Out);
}

TEST(ServeCommand, WarnsWhenItListensBeyondThisMachine) {
  TServeProcess Open({"--listen", "0.0.0.0"});
  std::string Seen;
  ASSERT_TRUE(Open.Started(Seen));
  EXPECT_THAT(Seen, HasSubstr("Warning: the station listens on 0.0.0.0, open to the network"));
}

}  // namespace
}  // namespace solvane::test
