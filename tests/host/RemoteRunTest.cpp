// Checks run against an instrument in a process of its own: `solvane instrument
// serve` on one side, `solvane run --instrument URL` (or a station of several,
// `solvane serve`) on the other.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <grpcpp/grpcpp.h>

#include <thread>

#include "instrument.grpc.pb.h"
#include "server/AccessGuard.h"
#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

// A simulated instrument served on loopback at time scale 50, with a token file of its own.
class RemoteRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("solvane-remote-" + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    TokenFile = (Folder / "token").string();
    Start({});
  }
  void TearDown() override {
    Instrument.reset();
    fs::remove_all(Folder);
  }

  void Start(const std::vector<std::string>& Extra) { Serve(Instrument, TokenFile, Extra, Url); }

  // Serves a simulated instrument in Host with the token file File; its address in Address.
  static void Serve(std::optional<TBackgroundHost>& Host, const std::string& File,
                    const std::vector<std::string>& Extra, std::string& Address,
                    const std::string& Scale = "50") {
    std::string Said;
    Serve(Host, File, Extra, Address, Said, Scale);
  }
  // The same; what the server said before its address in Said.
  static void Serve(std::optional<TBackgroundHost>& Host, const std::string& File,
                    const std::vector<std::string>& Extra, std::string& Address, std::string& Said,
                    const std::string& Scale = "50") {
    std::vector<std::string> Args = {"instrument", "serve",        "--time-scale",
                                     Scale,        "--token-file", File};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    Host.emplace(Args);
    static const std::regex Served(R"(--instrument (\S+))");
    std::smatch Match;
    ASSERT_TRUE(Host->ReadUntil(Served, Match, Said)) << Said;
    Address = Match[1];
  }

  THostRun Run(std::vector<std::string> Args) {
    Args.insert(Args.end(), {"--instrument", Url, "--token-file", TokenFile, "--plain"});
    return RunHost(Args);
  }

  fs::path Folder;
  std::string TokenFile;
  std::string Url;
  std::optional<TBackgroundHost> Instrument;
};

TEST_F(RemoteRun, ACheckRunsOnTheInstrumentAndItsRecordNamesIt) {
  const auto Result = Run({"run", "1101", "--answers", "next,judge:yes"});
  EXPECT_EQ(Result.Exit, 0) << Result.Output;
  EXPECT_THAT(Result.Output, HasSubstr("5 V supply [V]: 5.0"));
  ASSERT_FALSE(Result.Record.empty());
  const auto& Start = Result.Record.front();
  EXPECT_EQ(Start["instrument"]["kind"], "remote");
  EXPECT_EQ(Start["instrument"]["link"], Url);
  EXPECT_THAT(Start["instrument"]["description"].get<std::string>(),
              HasSubstr("simulated instrument"));
  EXPECT_EQ(Start["time_scale"], 50) << "the instrument's own";
  EXPECT_FALSE(Result.Events("command").empty());
  EXPECT_FALSE(Result.Events("exit").empty());
}

// A socket on this machine is named by its own URL, needs no warning about the
// network, and carries a check as TCP does, with the same token.
TEST_F(RemoteRun, AnInstrumentOnALocalSocketIsNamedByItAndRunsAChecks) {
  Instrument.reset();
  const std::string Socket = (Folder / "instrument.sock").string();
  std::string Said;
  Serve(Instrument, TokenFile, {"--address", "unix:" + Socket}, Url, Said);
  EXPECT_EQ(Url, "unix:" + Socket);
  EXPECT_THAT(Said, Not(HasSubstr("open to the network")));
  EXPECT_EQ(fs::status(Socket).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto Result = Run({"run", "1101", "--answers", "next,judge:yes"});
  EXPECT_EQ(Result.Exit, 0) << Result.Output;
}

// A process's memory in KiB as the system counts it: Field is "VmRSS" (now) or
// "VmHWM" (its peak so far).
long MemoryKiB(pid_t Pid, const std::string& Field) {
  std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string Line; std::getline(Status, Line);) {
    if (Line.rfind(Field + ":", 0) == 0) {
      return std::stol(Line.substr(Field.size() + 1));
    }
  }
  return -1;
}

// Eight clients at once send the server 128 MiB messages, far larger than any
// request, without a token. Had it read them whole, its peak would have grown
// by 1 GiB (540 MB before its memory was bounded); bounded, it grows by a few
// tens of MiB, more under a sanitizer or a loaded machine. Neither its peak nor
// what it holds afterwards may grow by two messages' worth.
TEST_F(RemoteRun, AFloodOfOversizedMessagesLeavesTheServersMemoryAsItWas) {
  constexpr long MessageKiB = 128 * 1024;
  const pid_t Server = Instrument->Pid();
  const long PeakBefore = MemoryKiB(Server, "VmHWM");
  const long HeldBefore = MemoryKiB(Server, "VmRSS");
  ASSERT_GT(PeakBefore, 0);
  const std::string Target = Url.substr(std::string("grpc://").size());
  std::vector<std::jthread> Senders;
  for (int I = 0; I < 8; ++I) {
    Senders.emplace_back([&Target, I] {
      grpc::ChannelArguments Own;
      Own.SetInt("solvane.sender", I);  // a connection of its own
      Own.SetMaxSendMessageSize(-1);
      auto Stub = solvane::instrument::v1::Instrument::NewStub(
          grpc::CreateCustomChannel(Target, grpc::InsecureChannelCredentials(), Own));
      grpc::ClientContext Context;
      solvane::instrument::v1::CommandRequest Huge;
      Huge.set_command(std::string(MessageKiB * 1024, 'x'));
      solvane::instrument::v1::CommandReply Reply;
      // Refused from its length, or its connection ended to free the memory it took.
      EXPECT_THAT(Stub->Call(&Context, Huge, &Reply).error_code(),
                  AnyOf(grpc::StatusCode::RESOURCE_EXHAUSTED, grpc::StatusCode::UNAVAILABLE));
    });
  }
  Senders.clear();
  EXPECT_LT(MemoryKiB(Server, "VmHWM") - PeakBefore, 2 * MessageKiB);
  EXPECT_LT(MemoryKiB(Server, "VmRSS") - HeldBefore, 2 * MessageKiB);
  EXPECT_EQ(Run({"run", "1101", "--answers", "next,judge:yes"}).Exit, 0) << "still serving";
}

// The engineer's hands reach the simulated instrument across the link: the plate
// put in by hand is the plate the drawer check reads.
TEST_F(RemoteRun, HandActionsReachTheInstrument) {
  const auto Result =
      Run({"run", "Checkmwploading.TCheckMwpLoading", "--answers", "6,plate:ABC,5,9,10,8,7,end"});
  EXPECT_EQ(Result.Exit, 2) << Result.Output;  // the engineer ends this check
  EXPECT_THAT(Result.Output, HasSubstr("done by hand: plate:ABC"));
  EXPECT_THAT(Result.Output, HasSubstr("| plate ABC |")) << "what the engineer sees";
}

// Ctrl-C reaches the run, not one of the link's threads: the check is ended and
// reset over the link as in process.
TEST_F(RemoteRun, ASignalEndsTheRunAndTheResetReachesTheInstrument) {
  const auto Result = RunHostAndSignal({"run", "Checkblockthermocycler.TCheckBlockThermoCycler",
                                        "--plain", "--instrument", Url, "--token-file", TokenFile},
                                       "command", SIGTERM);
  EXPECT_EQ(Result.Exit, 2) << Result.Output;
  EXPECT_THAT(Result.Output, HasSubstr("INTERRUPTED"));
  EXPECT_THAT(Result.Output, Not(HasSubstr("resetting the check failed")));
  EXPECT_FALSE(Result.Events("exit").empty());
}

// At a time scale the link's round trips count as the instrument's time. A
// timed check whose figures they moved gives no verdict and says why; one they
// left alone shows the figures of virtual time (1.8 s a sweep) within a tenth
// of their tolerance (3.0 s). At the highest time scale no link is fast enough.
TEST_F(RemoteRun, ATimedCheckGivesNoVerdictWhenTheLinksDelaysMovedItsFigures) {
  const std::string Check = "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime";
  // Runs the check on an instrument served at Scale.
  const auto RunAt = [&](const std::string& Scale) {
    std::optional<TBackgroundHost> Served;
    std::string ServedAt;
    const std::string Token = (Folder / ("token-" + Scale)).string();
    Serve(Served, Token, {}, ServedAt, Scale);
    return RunHost({"run", Check, "--instrument", ServedAt, "--token-file", Token, "--plain"});
  };
  const auto AtFastest = RunAt("10000");
  EXPECT_EQ(AtFastest.Exit, 2) << AtFastest.Output;
  EXPECT_THAT(AtFastest.Output, HasSubstr("NO VERDICT"));
  EXPECT_THAT(AtFastest.Output, HasSubstr("its timing cannot be trusted"));
  EXPECT_THAT(AtFastest.Output, HasSubstr("at time scale 10000"));

  const auto AtFive = RunAt("5");
  if (AtFive.Exit == 2) {
    EXPECT_THAT(AtFive.Output, HasSubstr("its timing cannot be trusted")) << "a loaded machine";
    return;
  }
  EXPECT_EQ(AtFive.Exit, 0) << AtFive.Output;
  for (const auto& Sweep : AtFive.Events("notify")) {
    const double Seconds = std::stod(Sweep["value"].get<std::string>());
    EXPECT_NEAR(Seconds, 1.8, 0.3) << Sweep;
  }
}

// The program's current folder while this lives.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const fs::path& Folder) : FBefore(fs::current_path()) {
    fs::current_path(Folder);
  }
  ~TCurrentFolder() { fs::current_path(FBefore); }
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  fs::path FBefore;
};

TEST_F(RemoteRun, ATokenFileNamedWithoutAFolderIsInTheCurrentFolder) {
  const TCurrentFolder In(Folder);
  std::optional<TBackgroundHost> Bare;
  std::string BareUrl;
  ASSERT_NO_FATAL_FAILURE(Serve(Bare, "newtok", {}, BareUrl));
  EXPECT_TRUE(fs::is_regular_file(Folder / "newtok"));
}

TEST_F(RemoteRun, WhatCannotCrossTheLinkIsRefusedBeforeAnythingRuns) {
  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } Cases[] = {
      {{"--time-scale", "max"}, "virtual time"},
      {{"--time-scale", "7"}, "7"},
      {{"--scenario", SourcePath("data/scenarios/lamp-worn.json")}, "when it starts"},
      {{"--seed", "3"}, "when it starts"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Args = {"run", "1101", "--answers", "end"};
    Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
    const auto Result = Run(Args);
    SCOPED_TRACE(Case.Args.front());
    EXPECT_EQ(Result.Exit, 3) << Result.Output;
    EXPECT_THAT(Result.Output, HasSubstr(Case.Says));
    EXPECT_TRUE(Result.Events("command").empty());
  }
}

TEST_F(RemoteRun, AnInstrumentThatIsNotThereOrATokenThatIsWrongIsSaidSo) {
  const auto Gone = RunHost({"run", "1101", "--answers", "end", "--plain", "--instrument",
                             "grpc://127.0.0.1:1", "--token-file", TokenFile});
  EXPECT_EQ(Gone.Exit, 3) << Gone.Output;
  EXPECT_THAT(Gone.Output, HasSubstr("127.0.0.1:1"));

  const auto NoFile = RunHost({"run", "1101", "--answers", "end", "--plain", "--instrument", Url,
                               "--token-file", (Folder / "missing").string()});
  EXPECT_EQ(NoFile.Exit, 3) << NoFile.Output;
  EXPECT_THAT(NoFile.Output, HasSubstr("no access token"));

  const std::string Wrong = std::string(64, 'e');
  const fs::path WrongFile = Folder / "wrong-token";
  std::ofstream(WrongFile) << Wrong << "\n";
  fs::permissions(WrongFile, fs::perms::owner_read | fs::perms::owner_write);
  const auto Refused = RunHost({"run", "1101", "--answers", "end", "--plain", "--instrument", Url,
                                "--token-file", WrongFile.string()});
  EXPECT_EQ(Refused.Exit, 3) << Refused.Output;
  EXPECT_THAT(Refused.Output,
              HasSubstr("refused the access token in " + WrongFile.string() + " (--token-file)"));
  EXPECT_THAT(Refused.Output, Not(HasSubstr(Wrong))) << "a token is never shown";
}

// A station of two instruments, each served with an access token of its own:
// --instrument-token gives one its file; without it the station cannot reach
// that one and does not start. (It is named first, so that the station that
// does not start holds neither instrument.)
TEST_F(RemoteRun, AStationDrivesTwoInstrumentsEachWithATokenOfItsOwn) {
  const std::string RightToken = (Folder / "right-token").string();
  std::optional<TBackgroundHost> Right;
  std::string RightUrl;
  ASSERT_NO_FATAL_FAILURE(Serve(Right, RightToken, {}, RightUrl));
  std::vector<std::string> Args = {"serve",        "--no-history",
                                   "--out",        (Folder / "station").string(),
                                   "--instrument", "right=" + RightUrl,
                                   "--instrument", "left=" + Url,
                                   "--token-file", TokenFile};
  static const std::regex Listening(R"(Station: http://.+:(\d+)/\?token=([0-9a-f]+))");
  std::smatch Match;
  std::string Seen;
  {
    TBackgroundHost OneToken(Args);
    EXPECT_FALSE(OneToken.ReadUntil(Listening, Match, Seen)) << "right took left's token";
    EXPECT_THAT(Seen, HasSubstr("instrument right"));
    EXPECT_EQ(OneToken.Stop(0), 3) << Seen;  // signal 0: only waits for its end
  }

  Args.insert(Args.end(), {"--instrument-token", "right=" + RightToken});
  TBackgroundHost Station(Args);
  ASSERT_TRUE(Station.ReadUntil(Listening, Match, Seen)) << Seen;
  httplib::Client Client("127.0.0.1", std::stoi(Match[1]));
  const auto Answer = Client.Get("/api/instruments", {{server::TokenHeader, Match[2].str()}});
  ASSERT_TRUE(Answer);
  ASSERT_EQ(Answer->status, 200) << Answer->body;
  std::map<std::string, nlohmann::json> Listed;
  const auto Body = nlohmann::json::parse(Answer->body);
  for (const auto& I : Body["instruments"]) {
    Listed[I["name"].get<std::string>()] = I;
  }
  ASSERT_EQ(Listed.size(), 2u) << Answer->body;
  EXPECT_EQ(Listed["left"]["where"], Url);
  EXPECT_EQ(Listed["right"]["where"], RightUrl);
  for (const auto& [Name, Entry] : Listed) {
    EXPECT_EQ(Entry["state"], "idle") << Name;
  }
  EXPECT_EQ(Station.Stop(SIGTERM), 0) << "nothing was going";
}

TEST(InstrumentServe, VirtualTimeStaysWithTheSimulatorInProcess) {
  const auto Result = RunHost({"instrument", "serve", "--time-scale", "max"}, false);
  EXPECT_EQ(Result.Exit, 3) << Result.Output;
  EXPECT_THAT(Result.Output, HasSubstr("virtual"));
}

// `solvane instrument verify` against the simulator served on its own: every
// promise tried is kept, each a line of at most 80 columns, and --json says
// the same, one object.
TEST_F(RemoteRun, VerifyFindsThatTheSimulatorsServerKeepsTheContract) {
  const std::vector<std::string> Verify = {"instrument",   "verify",  Url,
                                           "--token-file", TokenFile, "--yes"};
  const auto Lines = RunHost(Verify, false);
  EXPECT_EQ(Lines.Exit, 0) << Lines.Output;
  EXPECT_THAT(Lines.Output, HasSubstr("kept         the token: "));
  EXPECT_THAT(Lines.Output, HasSubstr("Checks the offered commands allow: 29 of 29"));
  EXPECT_THAT(Lines.Output, HasSubstr("Every promise tried was kept."));
  std::istringstream Text(Lines.Output);
  for (std::string Line; std::getline(Text, Line);) {
    EXPECT_LE(Line.size(), 80u) << Line;
  }

  auto WithJson = Verify;
  WithJson.push_back("--json");
  const auto Json = RunHost(WithJson, false);
  EXPECT_EQ(Json.Exit, 0) << Json.Output;
  // What it will do went to standard error, before the object.
  const auto Object = nlohmann::json::parse(Json.Output.substr(Json.Output.find("\n{") + 1));
  EXPECT_EQ(Object["kept"], true);
  ASSERT_FALSE(Object["promises"].empty());
  for (const auto& Promise : Object["promises"]) {
    EXPECT_THAT(Promise["verdict"].get<std::string>(), AnyOf("kept", "not tried")) << Promise;
  }
  EXPECT_EQ(Object["checks"]["allowed"].size(), 29u);
}

// Told how, verify restarts the driver while a command is under way (here: a
// shell the engineer names, stopping the served simulator and serving it anew
// at the same address): the old session is unknown afterwards, and connecting
// again works.
TEST_F(RemoteRun, VerifyRestartsTheDriverAsToldAndFindsTheSessionAnew) {
  const std::string Address = Url.substr(std::string("grpc://").size());
  const std::string Pids = (Folder / "restarted.pid").string();
  const std::string Restart =
      "kill -TERM \"$0\"; sleep 1; \"$1\" instrument serve --address \"$2\" --time-scale 50 "
      "--token-file \"$3\" >/dev/null 2>&1 & echo $! >\"$4\"; sleep 1";
  const auto Result = RunHost(
      {"instrument", "verify", Url, "--token-file", TokenFile, "--yes", "--", "/bin/sh", "-c",
       Restart, std::to_string(Instrument->Pid()), SOLVANE_HOST_PROGRAM, Address, TokenFile, Pids},
      false);
  std::ifstream Restarted(Pids);
  pid_t Pid = 0;
  if (Restarted >> Pid && Pid > 0) {
    kill(Pid, SIGTERM);
  }
  EXPECT_EQ(Result.Exit, 0) << Result.Output;
  EXPECT_THAT(Result.Output, HasSubstr("kept         a restart mid-command: "));
  EXPECT_THAT(Result.Output, HasSubstr("NOT_FOUND"));
}

// Verify commands the instrument only when the engineer agreed (--yes, as
// nobody is at a terminal here) and when it can reach it: otherwise it says
// why and exits 3, a broken promise's 1 kept apart.
TEST_F(RemoteRun, VerifyRefusesWithoutAgreementAndSaysWhenItCannotRun) {
  const auto Unagreed = RunHost({"instrument", "verify", Url, "--token-file", TokenFile}, false);
  EXPECT_EQ(Unagreed.Exit, 3) << Unagreed.Output;
  EXPECT_THAT(Unagreed.Output, HasSubstr("pass --yes"));
  EXPECT_THAT(Unagreed.Output, Not(HasSubstr("kept")));

  const auto NoToken = RunHost(
      {"instrument", "verify", Url, "--token-file", (Folder / "missing").string(), "--yes"}, false);
  EXPECT_EQ(NoToken.Exit, 3) << NoToken.Output;
  EXPECT_THAT(NoToken.Output, HasSubstr("no access token"));

  const auto Gone = RunHost(
      {"instrument", "verify", "grpc://127.0.0.1:1", "--token-file", TokenFile, "--yes"}, false);
  EXPECT_EQ(Gone.Exit, 3) << Gone.Output;
  EXPECT_THAT(Gone.Output, HasSubstr("127.0.0.1:1"));
}

}  // namespace
}  // namespace solvane::test
