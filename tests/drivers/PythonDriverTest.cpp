// The example instrument driver in Python (drivers/python), written from the
// instrument contract alone: the thermal and power checks run on it through
// `solvane run --instrument`, and what the contract has a driver promise (the
// token, the seat, the time scale, what it offers, time-outs in instrument
// seconds, started commands) holds for a client of the contract asking it
// directly.

#include <gmock/gmock.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "instrument.grpc.pb.h"
#include "link/AccessToken.h"
#include "link/Address.h"
#include "link/Wire.h"
#include "tests/support/HostProcess.h"

#ifndef SOLVANE_PYTHON_DRIVER_CODE
#error "SOLVANE_PYTHON_DRIVER_CODE must name the folder of the driver's generated contract code"
#endif

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
namespace v1 = wire::v1;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;
using ::testing::Lt;
using ::testing::Not;

constexpr const char* Python = "/usr/bin/python3";
constexpr auto RpcWithin = std::chrono::seconds(10);

// The driver in a process of its own, on loopback, with a token file it makes
// in a fresh private folder.
class PythonDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system((std::string(Python) + " -c 'import grpc, google.protobuf'").c_str()), 0)
        << "python3-grpcio and python3-protobuf are missing: run scripts/install-deps.sh";
    setenv("PYTHONPATH", SOLVANE_PYTHON_DRIVER_CODE, 1);
    Folder = fs::temp_directory_path() / ("solvane-pydriver-" + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    fs::permissions(Folder, fs::perms::owner_all);
    TokenFile = (Folder / "token").string();
  }
  void TearDown() override {
    Driver.reset();
    fs::remove_all(Folder);
  }

  // Starts the driver at Scale, listening at Address; what it said before it
  // listened in Said.
  void Start(const std::string& Scale, std::string& Said,
             const std::string& Address = "127.0.0.1:0") {
    Driver.emplace(Python, std::vector<std::string>{SourcePath("drivers/python/driver.py"),
                                                    "--address", Address, "--token-file", TokenFile,
                                                    "--time-scale", Scale});
    static const std::regex Listening(R"(Listening: clients connect with --instrument (\S+))");
    std::smatch Match;
    ASSERT_TRUE(Driver->ReadUntil(Listening, Match, Said)) << Said;
    Url = Match[1];
  }
  void Start(const std::string& Scale = "50") {
    std::string Said;
    Start(Scale, Said);
  }

  THostRun Run(std::vector<std::string> Args) {
    Args.insert(Args.end(), {"--instrument", Url, "--token-file", TokenFile, "--plain"});
    return RunHost(Args);
  }

  fs::path Folder;
  std::string TokenFile;
  std::string Url;
  std::optional<TBackgroundHost> Driver;
};

// A client of the contract, as a driver author's own test would be: every RPC
// with the token and a deadline.
class TContractClient {
 public:
  TContractClient(const std::string& Url, std::string Token)
      : FStub(v1::Instrument::NewStub(grpc::CreateChannel(Url.substr(wire::UrlScheme.size()),
                                                          grpc::InsecureChannelCredentials()))),
        FToken(std::move(Token)) {}

  grpc::Status Connect(const std::string& Client, double Scale, v1::ConnectReply& Reply) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::ConnectRequest Request;
    Request.set_client(Client);
    Request.set_time_scale(Scale);
    return FStub->Connect(&Context, Request, &Reply);
  }

  // Connects and holds the seat until Release; the session id.
  std::string Take(const std::string& Client, v1::ConnectReply& Reply) {
    EXPECT_TRUE(Connect(Client, 0, Reply).ok());
    FHold = std::make_unique<grpc::ClientContext>();
    FHold->AddMetadata(TokenMetadata, BearerOf(FToken));
    v1::HoldRequest Request;
    Request.set_session(Reply.session());
    FHolding = FStub->Hold(FHold.get(), Request);
    v1::HoldEvent Held;
    EXPECT_TRUE(FHolding->Read(&Held));
    EXPECT_EQ(Held.state(), "held");
    return Reply.session();
  }
  std::string Take(const std::string& Client) {
    v1::ConnectReply Reply;
    return Take(Client, Reply);
  }
  void Release() {
    FHold->TryCancel();
    FHolding->Finish();
    FHolding.reset();
    FHold.reset();
  }

  v1::CommandReply Call(const std::string& Session, const std::string& Command,
                        const std::vector<v1::Value>& Args = {}, int TimeOut = 30) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::CommandReply Reply;
    EXPECT_TRUE(FStub->Call(&Context, Request(Session, Command, Args, TimeOut), &Reply).ok());
    return Reply;
  }
  grpc::Status CallStatus(const std::string& Session, const std::string& Command) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::CommandReply Reply;
    return FStub->Call(&Context, Request(Session, Command, {}, 30), &Reply);
  }
  v1::Started Start(const std::string& Session, const std::string& Command) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::Started Reply;
    EXPECT_TRUE(FStub->Start(&Context, Request(Session, Command, {}, 0), &Reply).ok());
    return Reply;
  }
  v1::CommandReply Wait(const std::string& Session, int Id) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::WaitRequest Request;
    Request.set_session(Session);
    Request.set_id(Id);
    Request.set_time_out(30);
    v1::CommandReply Reply;
    EXPECT_TRUE(FStub->Wait(&Context, Request, &Reply).ok());
    return Reply;
  }
  grpc::Status Hand(const std::string& Session) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::HandRequest Request;
    Request.set_session(Session);
    Request.set_action("plate:");
    v1::HandReply Reply;
    return FStub->Hand(&Context, Request, &Reply);
  }
  std::string Look(const std::string& Session) {
    grpc::ClientContext Context;
    Prepare(Context);
    v1::LookRequest Request;
    Request.set_session(Session);
    v1::LookReply Reply;
    EXPECT_TRUE(FStub->Look(&Context, Request, &Reply).ok());
    return Reply.json();
  }

 private:
  void Prepare(grpc::ClientContext& Context) const {
    Context.AddMetadata(TokenMetadata, BearerOf(FToken));
    Context.set_deadline(std::chrono::system_clock::now() + RpcWithin);
  }
  static v1::CommandRequest Request(const std::string& Session, const std::string& Command,
                                    const std::vector<v1::Value>& Args, int TimeOut) {
    v1::CommandRequest Out;
    Out.set_session(Session);
    Out.set_command(Command);
    for (const auto& A : Args) {
      *Out.add_args() = A;
    }
    Out.set_time_out(TimeOut);
    return Out;
  }

  std::unique_ptr<v1::Instrument::Stub> FStub;
  std::string FToken;
  std::unique_ptr<grpc::ClientContext> FHold;
  std::unique_ptr<grpc::ClientReader<v1::HoldEvent>> FHolding;
};

v1::Value Whole(std::int64_t V) {
  v1::Value Out;
  Out.set_whole(V);
  return Out;
}

// --- The checks through the program

struct TCheckCase {
  const char* Check;
  const char* Answers;
  const char* Scale;
};

// The checks of the thermal and power parts, each ending as it does on the
// simulator in process: the panels judged by the engineer's answers.
const TCheckCase CheckCases[] = {
    {"Checkpowersupply.TCheckPowerSupply", "next,judge:yes", "50"},
    {"Checkfans.TCheckFans", "6,9,11,wait:1,12,8,end,judge:yes", "50"},
    {"Checkcoverheater.TCheckCoverHeater", "wait:60,6,wait:20,5,wait:20,end,judge:yes", "50"},
};

TEST_F(PythonDriver, TheThermalAndPowerChecksRunOnItAndPass) {
  Start();
  for (const auto& C : CheckCases) {
    const auto Result = Run({"run", C.Check, "--answers", C.Answers});
    EXPECT_EQ(Result.Exit, 0) << C.Check << "\n" << Result.Output;
    ASSERT_FALSE(Result.Record.empty()) << C.Check;
    EXPECT_THAT(Result.Record.front()["instrument"]["description"].get<std::string>(),
                HasSubstr("Python driver"));
  }
}

// A socket on this machine is named by its own URL, only its owner may connect
// to it, and it carries a check as TCP does.
TEST_F(PythonDriver, ALocalSocketIsPrivateAndCarriesACheck) {
  const std::string Socket = (Folder / "driver.sock").string();
  std::string Said;
  Start("50", Said, "unix:" + Socket);
  EXPECT_EQ(Url, "unix:" + Socket);
  EXPECT_EQ(fs::status(Socket).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  const auto Result = Run({"run", "1101", "--answers", "next,judge:yes"});
  EXPECT_EQ(Result.Exit, 0) << Result.Output;
}

// The cover heats while its heater is on, about a degree a second at first.
TEST_F(PythonDriver, TheCoverHeatsOnItsWayToItsSetPoint) {
  Start();
  const auto Result =
      Run({"run", "Checkcoverheater.TCheckCoverHeater", "--answers", "wait:60,end,judge:yes"});
  std::vector<int> Shown;
  for (const auto& N : Result.Events("notify")) {
    if (N["name"] == "OutputValue1") {
      Shown.push_back(std::atoi(N["value"].get<std::string>().c_str()));
    }
  }
  ASSERT_GT(Shown.size(), 10u) << Result.Output;
  EXPECT_GT(Shown.back(), Shown.front() + 20);
  EXPECT_LE(Shown.back(), 105);
}

// The block check times its figures: on a machine too busy for the link's
// delays to stay within what they stand, the program withholds the verdict and
// says why. The check's own verdict is the driver's business, and it passes.
TEST_F(PythonDriver, TheBlockRunsItsProgrammeOnItAndPasses) {
  Start("10");
  const auto Result = Run({"run", "Checkblockthermocycler.TCheckBlockThermoCycler"});
  const auto Done = Result.Events("done");
  ASSERT_EQ(Done.size(), 1u) << Result.Output;
  EXPECT_TRUE(Done.front()["passed"].get<bool>()) << Result.Output;
  if (Result.Exit != 0) {
    EXPECT_THAT(Result.Output, HasSubstr("its timing cannot be trusted")) << Result.Output;
  }
  EXPECT_THAT(Result.Output, HasSubstr("Block [°C]: 95.0")) << "the block reached its top";
}

// The conformance run passes on the driver: every promise it offers is kept,
// the commands it leaves out are not offered, and the checks it allows are the
// thermal and power ones.
TEST_F(PythonDriver, VerifyFindsThatItKeepsEveryPromiseItOffers) {
  Start();
  const auto Result =
      RunHost({"instrument", "verify", Url, "--token-file", TokenFile, "--yes", "--json"}, false);
  ASSERT_EQ(Result.Exit, 0) << Result.Output;
  const auto Object = nlohmann::json::parse(Result.Output.substr(Result.Output.find("\n{") + 1));
  EXPECT_EQ(Object["kept"], true);
  std::vector<std::string> Verdicts;
  for (const auto& Promise : Object["promises"]) {
    Verdicts.push_back(Promise["verdict"].get<std::string>());
  }
  EXPECT_THAT(Verdicts, AllOf(Contains("kept"), Contains("not offered"), Not(Contains("broken"))));
  std::vector<std::string> Allowed;
  for (const auto& Check : Object["checks"]["allowed"]) {
    Allowed.push_back(Check.get<std::string>());
  }
  EXPECT_THAT(Allowed, AllOf(Contains(HasSubstr("TCheckPowerSupply")),
                             Contains(HasSubstr("TCheckCoverHeater")),
                             Not(Contains(HasSubstr("TCheckFilterDarkPosition")))))
      << Object["checks"].dump();
}

// --- The contract, asked directly

TEST_F(PythonDriver, ItOffersPartOfTheContractAndRefusesTheRestByName) {
  Start();
  TContractClient Client(Url, ReadTokenFile(TokenFile));
  v1::ConnectReply Connected;
  const std::string Session = Client.Take("a test", Connected);
  const std::vector<std::string> Offers(Connected.offers().begin(), Connected.offers().end());
  EXPECT_THAT(Offers, IsSubsetOf(wire::ContractCommands()));
  EXPECT_THAT(Offers, AllOf(Contains("TCtrlBlockThermoCycler.GetInternalState"),
                            Contains("TModuleBlockThermoCycler.CoverHeaterOnAsync"),
                            Not(Contains("TCtrlDcMotors.GetPosition"))));
  const auto Refused = Client.Call(Session, "TCtrlDcMotors.GetPosition", {Whole(0)});
  ASSERT_TRUE(Refused.has_raised());
  EXPECT_EQ(Refused.raised().kind(), v1::Raised::REFUSED);
  EXPECT_THAT(Refused.raised().message(),
              HasSubstr("does not answer \"TCtrlDcMotors.GetPosition\""));
  const auto NotStarted = Client.Start(Session, "TModuleLoading.PressAsync");
  ASSERT_TRUE(NotStarted.has_raised());
  EXPECT_THAT(NotStarted.raised().message(), HasSubstr("\"TModuleLoading.PressAsync\""));
  const auto Misfit = Client.Call(Session, "TCtrlBlockThermoCycler.SetFan", {Whole(0)});
  ASSERT_TRUE(Misfit.has_raised()) << "one argument of two";
  EXPECT_THAT(Misfit.raised().message(), HasSubstr("takes (Fan: whole, Speed: whole)"));
  Client.Release();
}

// A check that needs the optics cannot run on an instrument that offers none:
// it ends in an error that names the command, not in a hang or a crash.
TEST_F(PythonDriver, ACheckOutsideTheOfferEndsInAnErrorNamingTheCommand) {
  Start();
  const auto Result = Run({"run", "Checkfilterdarkposition.TCheckFilterDarkPosition"});
  EXPECT_EQ(Result.Exit, 3) << Result.Output;
  EXPECT_THAT(Result.Output, HasSubstr("\"TCtrlDetectionControl.MoveEXEMToPosition\""));
}

// A command's own failure travels in the answer; its time-out is in instrument
// seconds: 95 °C is 15 s away from room temperature for the block, so a
// time-out of 1 s times out.
TEST_F(PythonDriver, AnswersCarryTheErrorFlagTheTimeOutAndTheView) {
  Start();
  TContractClient Client(Url, ReadTokenFile(TokenFile));
  const std::string Session = Client.Take("a test");
  const auto NoFan = Client.Call(Session, "TCtrlBlockThermoCycler.SetFan", {Whole(7), Whole(1)});
  ASSERT_TRUE(NoFan.has_answer());
  EXPECT_TRUE(NoFan.answer().status().error_flag());
  EXPECT_THAT(NoFan.answer().status().error_text(), HasSubstr("no fan 7"));

  const auto TooLong =
      Client.Call(Session, "TCtrlBlockThermoCycler.ThermoBlockOn",
                  {Whole(4400), Whole(9500), Whole(10), Whole(3), Whole(0)}, /*TimeOut=*/1);
  ASSERT_TRUE(TooLong.has_raised());
  EXPECT_EQ(TooLong.raised().kind(), v1::Raised::TIMED_OUT);
  EXPECT_THAT(TooLong.look(), HasSubstr("heading for 95.0"));

  const auto State = Client.Call(Session, "TCtrlBlockThermoCycler.GetInternalState");
  ASSERT_TRUE(State.has_answer());
  v1::InternalStateReply Reply;
  ASSERT_TRUE(State.answer().reply().UnpackTo(&Reply));
  ASSERT_EQ(Reply.supplyvoltages_size(), 5);
  EXPECT_THAT(Reply.supplyvoltages(0), AllOf(Gt(4900), Lt(5100)));
  for (int I = 1; I < 5; ++I) {
    EXPECT_THAT(Reply.supplyvoltages(I), AllOf(Gt(23500), Lt(24500)));
  }
  EXPECT_TRUE(State.has_instrument_ms());
  EXPECT_THAT(Client.Look(Session), AllOf(HasSubstr("\"block\""), HasSubstr("\"serial_number\"")));
  EXPECT_EQ(Client.Hand(Session).error_code(), grpc::StatusCode::UNIMPLEMENTED);
  Client.Release();
}

TEST_F(PythonDriver, AStartedCommandsAnswerIsHandedOutOnce) {
  Start();
  TContractClient Client(Url, ReadTokenFile(TokenFile));
  const std::string Session = Client.Take("a test");
  const auto Started = Client.Start(Session, "TModuleBlockThermoCycler.CoverHeaterOnAsync");
  ASSERT_FALSE(Started.has_raised());
  EXPECT_THAT(Started.look(), HasSubstr("heater on"));
  const auto First = Client.Wait(Session, Started.id());
  ASSERT_TRUE(First.has_answer());
  EXPECT_FALSE(First.answer().status().error_flag());
  const auto Again = Client.Wait(Session, Started.id());
  ASSERT_TRUE(Again.has_raised());
  EXPECT_EQ(Again.raised().kind(), v1::Raised::REFUSED);
  Client.Release();
}

// One driver at a time; the seat freed when the hold ends, the instrument
// brought to rest and the next client told so.
TEST_F(PythonDriver, OneClientDrivesAtATimeAndTheNextHearsTheInstrumentWasBroughtToRest) {
  Start();
  TContractClient First(Url, ReadTokenFile(TokenFile));
  const std::string Session = First.Take("the first client");
  First.Call(Session, "TCtrlBlockThermoCycler.ThermoBlockOn",
             {Whole(4400), Whole(3000), Whole(10), Whole(3), Whole(0)});

  TContractClient Second(Url, ReadTokenFile(TokenFile));
  v1::ConnectReply Reply;
  const auto Taken = Second.Connect("the second client", 0, Reply);
  EXPECT_EQ(Taken.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
  EXPECT_THAT(Taken.error_message(), HasSubstr("driven by the first client since"));
  const auto Scale = Second.Connect("the second client", 7, Reply);
  EXPECT_EQ(Scale.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_THAT(Scale.error_message(), AllOf(HasSubstr("time scale 7"), HasSubstr("at 50")));

  First.Release();
  ASSERT_TRUE(Second.Connect("the second client", 50, Reply).ok());
  EXPECT_THAT(Reply.notice(), AllOf(HasSubstr("the seat of the first client ended"),
                                    HasSubstr("brought to rest: block off, cover heater off")));
  EXPECT_EQ(First.CallStatus(Session, "TCtrlBlockThermoCycler.GetCoverTemp").error_code(),
            grpc::StatusCode::NOT_FOUND);
}

// A session whose hold is not opened within 5 s is given up, whether or not
// another client comes.
TEST_F(PythonDriver, ASessionNeverHeldIsGivenUp) {
  Start();
  TContractClient Client(Url, ReadTokenFile(TokenFile));
  v1::ConnectReply Unheld;
  ASSERT_TRUE(Client.Connect("a forgetful client", 0, Unheld).ok());
  std::this_thread::sleep_for(std::chrono::seconds(6));
  EXPECT_EQ(Client.CallStatus(Unheld.session(), "TCtrlBlockThermoCycler.GetCoverTemp").error_code(),
            grpc::StatusCode::NOT_FOUND);
  v1::ConnectReply Next;
  ASSERT_TRUE(Client.Connect("the next client", 0, Next).ok());
  EXPECT_THAT(Next.notice(), HasSubstr("the seat of a forgetful client ended (it never opened its "
                                       "hold)"));
}

TEST_F(PythonDriver, AWrongTokenIsRefusedAndNeverEchoed) {
  Start();
  TContractClient Stranger(Url, std::string(64, 'a'));
  v1::ConnectReply Reply;
  const auto Refused = Stranger.Connect("a stranger", 0, Reply);
  EXPECT_EQ(Refused.error_code(), grpc::StatusCode::UNAUTHENTICATED);
  EXPECT_THAT(Refused.error_message(), Not(HasSubstr("aaaa")));
  EXPECT_THAT(Refused.error_message(), Not(HasSubstr(ReadTokenFile(TokenFile))));
}

// The token file follows the contract's rules: made private, refused when others
// may read it.
TEST_F(PythonDriver, ItMakesAPrivateTokenFileAndRefusesOneOthersMayRead) {
  std::string Said;
  Start("50", Said);
  EXPECT_THAT(Said, HasSubstr("A new access token is in " + TokenFile));
  EXPECT_EQ(fs::status(TokenFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Driver->Stop(SIGTERM), 0) << "ends cleanly";

  chmod(TokenFile.c_str(), 0644);
  TBackgroundHost Refusing(Python,
                           {SourcePath("drivers/python/driver.py"), "--token-file", TokenFile});
  std::smatch Match;
  std::string Before;
  ASSERT_TRUE(Refusing.ReadUntil(std::regex("can be read by others than its owner"), Match, Before))
      << Before;
  EXPECT_FALSE(Refusing.ReadUntil(std::regex("Listening"), Match, Before)) << Before;
  EXPECT_EQ(Refusing.Stop(SIGTERM), 2) << "it ended by itself, refusing to serve";
}

}  // namespace
}  // namespace solvane::test
