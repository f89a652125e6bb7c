// The simulated instrument in its server and a client over loopback: commands
// behave as in process (answers, error flags, raised errors, time-outs, stops),
// the token and the seat guard the instrument, and the client lives through the
// server going away. Waits are bounded; nothing is timed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "checks/camera/CheckHotPixels.h"
#include "checks/camera/MeasureNoise.h"
#include "checks/thermal/CheckPowerSupply.h"
#include "engine/Instrument.h"
#include "instrument.grpc.pb.h"
#include "link/AccessToken.h"
#include "link/Address.h"
#include "link/ConnectionGate.h"
#include "link/InstrumentServer.h"
#include "link/RemoteInstrument.h"
#include "link/Wire.h"
#include "platform/instrument/CamReplies.h"
#include "platform/instrument/Replies.h"
#include "platform/jobs/Clock.h"
#include "sim/SimInstrument.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/link/LoopbackSocket.h"
#include "tests/support/CheckHarness.h"
#include "tests/support/ScriptedLink.h"
#include "tests/support/ViewedCommands.h"

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double Scale = 50;
constexpr const char* PowerCommand = "TCtrlBlockThermoCycler.GetInternalState";
constexpr const char* ExposureCommand = "TCtrlRawdataReduction.SetExposureTime";
constexpr const char* DarkCommand = "TCtrlRawdataReduction.MeasureDarkValuesAsync";

// What the simulator raises in process, to compare with what arrives over the link.
template <class TError>
std::string InProcessError(TSimInstrument& Instrument, const TLinkRequest& Request) {
  try {
    Instrument.Call(Request);
  } catch (const TError& E) {
    return E.what();
  }
  return "no error";
}

class RemoteInstrument : public ::testing::Test {
 protected:
  std::unique_ptr<TInstrumentServer> Serve(const std::string& Address = "127.0.0.1:0") {
    TServedInstrument Served{Instrument, Scale, "simulated instrument, seed 1", {}, {}, {}};
    Served.Offers = Offers;
    Served.Hand = [](const std::string& Action, const std::string& Argument) {
      if (Argument == "bad") {
        throw std::invalid_argument(Action + " takes no \"bad\"");
      }
    };
    Served.Look = [this] { return Shown(); };
    Served.Rest = [this] { return Instrument.BringToRest(); };
    const auto Log = [this](const std::string& Line) {
      const std::lock_guard G(LogMutex);
      Logged.push_back(Line);
    };
    return std::make_unique<TInstrumentServer>(Served,
                                               TInstrumentServerOptions{Address, Token, Log});
  }
  std::unique_ptr<TRemoteInstrument> Client(const std::string& Name = "bench one",
                                            double TimeScale = 0,
                                            std::chrono::milliseconds LookFreshFor = 100ms) {
    return TRemoteInstrument::Connect(wire::ClientUrl(Server->Address()),
                                      {Token, TimeScale, Name, LookFreshFor});
  }
  // The dark values answer 5 s of clock time after they are asked for.
  void SlowDarkValues() {
    TFaultRule Slow;
    Slow.Command = DarkCommand;
    Slow.Kind = TFaultKind::Slow;
    Slow.DelayMs = 5000;
    Instrument.AddFault(Slow);
  }
  void Fault(const char* Command, TFaultKind Kind) {
    TFaultRule Rule;
    Rule.Command = Command;
    Rule.Kind = Kind;
    Rule.Message = "the camera is unplugged";
    Instrument.AddFault(Rule);
  }

  // Whether the server said it brought the instrument to rest, waiting for it
  // up to 10 s; the instrument was sent the block's switching off once.
  bool BroughtToRest() {
    const auto Said = [this] {
      const std::lock_guard G(LogMutex);
      return !Logged.empty();
    };
    for (int I = 0; I < 1000 && !Said(); ++I) {
      std::this_thread::sleep_for(10ms);
    }
    return Said() && Instrument.CallCount(BlockOff) == 1;
  }
  std::vector<std::string> Log() {
    const std::lock_guard G(LogMutex);
    return Logged;
  }

  static constexpr const char* BlockOff = "TCtrlBlockThermoCycler.ThermoBlockOff";
  std::mutex LogMutex;
  std::vector<std::string> Logged;
  TScaledClock Clock{Scale};
  TSimInstrument Instrument{Clock};
  std::string Token = NewToken();
  // The commands the served instrument declares it answers; empty: all.
  std::vector<std::string> Offers;
  // What the served instrument shows.
  std::function<std::string()> Shown = [] { return std::string(R"({"drawer":"in"})"); };
  std::unique_ptr<TInstrumentServer> Server = Serve();
};

TEST_F(RemoteInstrument, AnswersCallsAndStartedCommandsAsInProcess) {
  const auto Remote = Client();
  EXPECT_EQ(Remote->TimeScale(), Scale);
  EXPECT_EQ(Remote->Description(), "simulated instrument, seed 1");
  EXPECT_EQ(Server->Driver(), "bench one");

  const auto Power = Decode<TInternalStateReply>(Remote->Call({PowerCommand, {}, 30, {}}));
  EXPECT_GT(Power.SupplyVoltages[0], 4000);

  const int Id = Remote->CallAsync({DarkCommand, {}, 30, {}});
  const auto Dark = Decode<TDarkValueReply>(Remote->WaitForResponse(Id, 30, {}));
  EXPECT_NE(Dark.DarkValue, 0);
  EXPECT_THROW(Remote->WaitForResponse(Id, 1, {}), ECommandError) << "an answer is handed out once";

  const TLinkReply Flagged = Remote->Call({ExposureCommand, {std::int64_t{0}}, 30, {}});
  EXPECT_TRUE(Flagged.Common.ErrorFlag);
  EXPECT_EQ(Flagged.Common.ErrorText, "exposure time must be positive");
}

TEST_F(RemoteInstrument, RaisesTheDevicesErrorsAndTimeOutsWithTheSimulatorsTexts) {
  const auto Remote = Client();
  Fault(PowerCommand, TFaultKind::Raise);
  Fault(ExposureCommand, TFaultKind::NoAnswer);
  const TLinkRequest Raising{PowerCommand, {}, 30, {}};
  const TLinkRequest Silent{ExposureCommand, {std::int64_t{10}}, 1, {}};

  try {
    Remote->Call(Raising);
    FAIL() << "the raised fault did not arrive";
  } catch (const ECommandTimeOut&) {
    FAIL() << "a raised fault arrived as a time-out";
  } catch (const ECommandError& E) {
    EXPECT_EQ(E.what(), InProcessError<ECommandError>(Instrument, Raising));
  }
  try {
    Remote->Call(Silent);
    FAIL() << "a command without an answer answered";
  } catch (const ECommandTimeOut& E) {
    EXPECT_EQ(E.what(), InProcessError<ECommandTimeOut>(Instrument, Silent));
  }
}

TEST_F(RemoteInstrument, AnAnswerLateForItsWaitIsThereForTheNextWait) {
  const auto Remote = Client();
  SlowDarkValues();
  const int Id = Remote->CallAsync({DarkCommand, {}, 30, {}});
  EXPECT_THROW(Remote->WaitForResponse(Id, 1, {}), ECommandTimeOut);
  EXPECT_NE(Decode<TDarkValueReply>(Remote->WaitForResponse(Id, 30, {})).DarkValue, 0);
}

TEST_F(RemoteInstrument, RefusesWhatTheContractDoesNotAllowNamingCommandAndField) {
  const auto Remote = Client();
  TFaultRule Wrong;
  Wrong.Command = "TCtrlBlockThermoCycler.GetCoverTemp";
  Wrong.Kind = TFaultKind::WrongValue;
  Wrong.Field = "CoverTemp";
  Wrong.Value = std::int64_t{1} << 40;
  Instrument.AddFault(Wrong);
  try {
    Remote->Call({Wrong.Command, {}, 30, {}});
    FAIL() << "a value beyond the contract's type arrived";
  } catch (const ECommandError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr(Wrong.Command), HasSubstr("\"CoverTemp\"")));
  }
  EXPECT_THROW(Remote->Call({"TNoSuch.Command", {}, 30, {}}), ECommandError);
}

TEST_F(RemoteInstrument, AStopEndsTheWaitForAnAnswerThatNeverComes) {
  const auto Remote = Client();
  Fault(ExposureCommand, TFaultKind::NoAnswer);
  std::stop_source Stop;
  auto Waiting = std::async(std::launch::async, [&] {
    Remote->Call({ExposureCommand, {std::int64_t{10}}, 3000, Stop.get_token()});
  });
  std::this_thread::sleep_for(100ms);
  Stop.request_stop();
  ASSERT_EQ(Waiting.wait_for(30s), std::future_status::ready);
  EXPECT_THROW(Waiting.get(), EJobAborted);
  // The instrument is free for the next command.
  EXPECT_NO_THROW(Remote->Call({PowerCommand, {}, 30, {}}));
}

// A command that waits on the instrument holds up no other: the thread that took
// it has another thread serve the rest, however often the command is sent.
TEST_F(RemoteInstrument, ACommandThatWaitsHoldsUpNoOther) {
  const auto Remote = Client();
  Fault(ExposureCommand, TFaultKind::NoAnswer);
  for (int Round = 0; Round < 2; ++Round) {
    std::stop_source Stop;
    auto Waiting = std::async(std::launch::async, [&] {
      Remote->Call({ExposureCommand, {std::int64_t{10}}, 3000, Stop.get_token()});
    });
    std::this_thread::sleep_for(100ms);  // the exposure reaches the instrument first
    for (int I = 0; I < 3; ++I) {
      EXPECT_NO_THROW(Remote->Call({PowerCommand, {}, 30, {}}));
    }
    EXPECT_EQ(Waiting.wait_for(0s), std::future_status::timeout) << "round " << Round;
    Stop.request_stop();
    ASSERT_EQ(Waiting.wait_for(30s), std::future_status::ready);
    EXPECT_THROW(Waiting.get(), EJobAborted);
  }
}

// A server that cannot listen where it is told says so, rather than waiting for
// a queue nobody will close.
TEST_F(RemoteInstrument, AnAddressItCannotListenAtIsRefusedNamingIt) {
  const auto Fifo =
      std::filesystem::temp_directory_path() / ("solvane-fifo-" + NewToken().substr(0, 12));
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  for (const std::string& Address : {"unix:" + Fifo.string(), Server->Address()}) {
    try {
      Serve(Address);
      ADD_FAILURE() << "it listened at " << Address;
    } catch (const std::runtime_error& E) {
      EXPECT_THAT(E.what(), HasSubstr(Address.substr(Address.find(':') + 1))) << Address;
    }
  }
  std::filesystem::remove(Fifo);
}

TEST_F(RemoteInstrument, RefusesAWrongTokenWithoutShowingIt) {
  const std::string Wrong = NewToken();
  try {
    TRemoteInstrument::Connect(Server->Address(), {Wrong, 0, "intruder"});
    FAIL() << "a wrong token was let in";
  } catch (const ERemoteError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr("token"), Not(HasSubstr(Wrong)), Not(HasSubstr(Token))));
  }
  EXPECT_EQ(Server->Driver(), "");
}

// A socket on this machine is a transport like TCP: the same token, the same
// answers, named by the URL the server gives.
TEST_F(RemoteInstrument, ALocalSocketAsksForTheTokenAndAnswersAsOverTcp) {
  const std::string Socket =
      (std::filesystem::temp_directory_path() / ("solvane-link-" + NewToken().substr(0, 12)))
          .string();
  Server = Serve("unix:" + Socket);
  EXPECT_EQ(wire::ClientUrl(Server->Address()), "unix:" + Socket);
  EXPECT_THROW(TRemoteInstrument::Connect("unix:" + Socket, {NewToken(), 0, "intruder"}),
               ERemoteError);
  EXPECT_NO_THROW(Client()->Call({PowerCommand, {}, 30, {}}));
  for (const char* NoPlace : {"unix:", "grpc://", "http://x:1"}) {
    EXPECT_THROW(TRemoteInstrument::Connect(NoPlace, {Token, 0, ""}), ERemoteError) << NoPlace;
  }
}

TEST_F(RemoteInstrument, OneClientDrivesAtATimeAndTheSeatIsFreeOnceItGoes) {
  auto First = Client("solvane run on bench-3");
  try {
    Client("solvane run on bench-4");
    FAIL() << "a second client took the seat";
  } catch (const ERemoteError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr("solvane run on bench-3"), HasSubstr("since")));
  }
  First.reset();
  const auto Second = Client("solvane run on bench-4");  // at once, as a station restarted
  EXPECT_EQ(Server->Driver(), "solvane run on bench-4");
}

// A driver for part of an instrument declares what it answers: the client
// refuses any other command before it travels, naming it, in a call and in a
// start alike; what is offered goes through.
TEST_F(RemoteInstrument, ACommandTheInstrumentDoesNotOfferIsRefusedBeforeItIsSent) {
  Server.reset();
  Offers = {ExposureCommand, PowerCommand};
  Server = Serve();
  const auto Remote = Client();
  EXPECT_THAT(Remote->Offers(), ::testing::ElementsAre(PowerCommand, ExposureCommand));
  for (const bool Started : {false, true}) {
    try {
      const TLinkRequest Dark{DarkCommand, {}, 30, {}};
      if (Started) {
        Remote->CallAsync(Dark);
      } else {
        Remote->Call(Dark);
      }
      FAIL() << "a command not offered was sent";
    } catch (const ECommandError& E) {
      EXPECT_THAT(E.what(), AllOf(HasSubstr(DarkCommand), HasSubstr("does not offer")));
    }
  }
  EXPECT_EQ(Instrument.CallCount(DarkCommand), 0);
  EXPECT_NO_THROW(Remote->Call({PowerCommand, {}, 30, {}}));
}

// An instrument is never left working without its client: when the seat ends,
// the block and cover heater go off and the motors stop, the server's log says
// so, and the next client is told why it finds the instrument at rest.
TEST_F(RemoteInstrument, ASeatThatEndsBringsTheInstrumentToRestAndTheNextClientIsToldWhy) {
  auto First = Client("solvane run on bench-3");
  First->CallAsync(
      {"TCtrlBlockThermoCycler.ThermoBlockOn",
       {std::int64_t{4}, std::int64_t{95}, std::int64_t{600}, std::int64_t{3}, std::int64_t{0}},
       0,
       {}});
  First.reset();  // as a client killed mid-check: its hold ends
  ASSERT_TRUE(BroughtToRest());
  const std::string Rest =
      "the instrument was brought to rest: block off, cover heater off, "
      "motors stopped";
  EXPECT_THAT(Log(), Contains(AllOf(HasSubstr("solvane run on bench-3"), HasSubstr(Rest))));
  const auto Second = Client("solvane run on bench-4");
  EXPECT_THAT(Second->Notice(), AllOf(HasSubstr("solvane run on bench-3"), HasSubstr(Rest)));
  EXPECT_EQ(Instrument.CallCount("TModuleBlockThermoCycler.CoverHeaterOffAsync"), 1);
  EXPECT_EQ(Instrument.CallCount("TCtrlDcMotors.StopMotors"), 2);
}

// A session that connects but never opens its hold is given up after its
// grace: its commands are refused from then on, and the instrument is at rest.
TEST_F(RemoteInstrument, ASessionThatNeverHoldsIsGivenUpAfterItsGrace) {
  auto Stub = wire::v1::Instrument::NewStub(
      grpc::CreateChannel(Server->Address(), grpc::InsecureChannelCredentials()));
  grpc::ClientContext Connecting;
  Connecting.AddMetadata(TokenMetadata, BearerOf(Token));
  wire::v1::ConnectRequest Asked;
  Asked.set_client("a client that never holds");
  wire::v1::ConnectReply Seated;
  ASSERT_TRUE(Stub->Connect(&Connecting, Asked, &Seated).ok());
  ASSERT_TRUE(BroughtToRest()) << "given up within its 5 s grace and a beat";
  EXPECT_THAT(Log(), Contains(HasSubstr("never opened its hold")));
  grpc::ClientContext Calling;
  Calling.AddMetadata(TokenMetadata, BearerOf(Token));
  wire::v1::CommandRequest Request;
  Request.set_session(Seated.session());
  Request.set_command(PowerCommand);
  wire::v1::CommandReply Reply;
  EXPECT_EQ(Stub->Call(&Calling, Request, &Reply).error_code(), grpc::StatusCode::NOT_FOUND);
}

// A message larger than any request of the contract is refused from its
// length, token or not, and the server goes on serving.
TEST_F(RemoteInstrument, RefusesAMessageLargerThanAnyRequestWithOrWithoutAToken) {
  auto Stub = wire::v1::Instrument::NewStub(
      grpc::CreateChannel(Server->Address(), grpc::InsecureChannelCredentials()));
  for (const bool WithToken : {false, true}) {
    grpc::ClientContext Context;
    if (WithToken) {
      Context.AddMetadata(TokenMetadata, BearerOf(Token));
    }
    wire::v1::CommandRequest Huge;
    Huge.set_command(std::string(4 * 1024 * 1024, 'x'));
    wire::v1::CommandReply Reply;
    EXPECT_EQ(Stub->Call(&Context, Huge, &Reply).error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED)
        << (WithToken ? "with" : "without") << " the token";
  }
  const auto Remote = Client();
  EXPECT_FALSE(Remote->Call({PowerCommand, {}, 30, {}}).Common.ErrorFlag);
}

TEST_F(RemoteInstrument, AClientFromAPlaceHoldingTooManyConnectionsIsToldSo) {
  std::vector<TFileDescriptor> Idle;
  for (int I = 0; I < TGateLimits{}.PerPeer; ++I) {
    Idle.push_back(Connect(Server->Address()));
  }
  try {
    Client();
    FAIL() << "a connection over the bound was served";
  } catch (const ERemoteError& E) {
    EXPECT_THAT(
        E.what(),
        HasSubstr(
            "refused the connection: it holds 16 connections from 127.0.0.1, as many as it takes"));
  }
  Idle.pop_back();
  EXPECT_NO_THROW(Client()) << "a place freed is taken again";
}

TEST_F(RemoteInstrument, RefusesATimeScaleThatDiffersNamingBoth) {
  try {
    Client("bench one", 20);
    FAIL() << "a host at another time scale was let in";
  } catch (const ERemoteError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr("20"), HasSubstr("50")));
  }
  EXPECT_NO_THROW(Client("bench one", Scale));
}

TEST_F(RemoteInstrument, SaysPlainlyWhenNothingListens) {
  const std::string Address = Server->Address();
  Server.reset();
  try {
    TRemoteInstrument::Connect(Address, {Token, 0, "bench one"});
    FAIL() << "connected to nothing";
  } catch (const ERemoteError& E) {
    EXPECT_THAT(E.what(), HasSubstr(Address));
  }
  EXPECT_THROW(TRemoteInstrument::Connect("http://" + Address, {Token, 0, ""}), ERemoteError);
}

TEST_F(RemoteInstrument, AServerShutDownMidCommandIsALinkFailure) {
  const auto Remote = Client();
  Fault(ExposureCommand, TFaultKind::NoAnswer);
  auto Waiting = std::async(std::launch::async, [&] {
    Remote->Call({ExposureCommand, {std::int64_t{10}}, 3000, {}});
  });
  std::this_thread::sleep_for(100ms);
  Server->Shutdown();
  ASSERT_EQ(Waiting.wait_for(30s), std::future_status::ready);
  try {
    Waiting.get();
    FAIL() << "the command answered";
  } catch (const ECommandTimeOut&) {
    FAIL() << "a shut-down server was taken for a time-out";
  } catch (const ECommandError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr("failed during"), HasSubstr(ExposureCommand)));
  }
}

TEST_F(RemoteInstrument, AServerWaitedForEndsWhenAnotherThreadShutsItDown) {
  auto Serving = std::async(std::launch::async, [&] { Server->Wait(); });
  auto Stopping = std::async(std::launch::async, [&] { Server->Shutdown(); });
  Server->Shutdown();  // a second time, at the same time: returns once it is down
  ASSERT_EQ(Serving.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(Stopping.wait_for(30s), std::future_status::ready);
  Server.reset();
}

TEST_F(RemoteInstrument, ASessionLostToARestartIsTakenAgainForTheNextCommand) {
  const auto Remote = Client();
  const std::string Address = Server->Address();
  Server.reset();
  Server = Serve(Address);
  const auto Power = Decode<TInternalStateReply>(Remote->Call({PowerCommand, {}, 30, {}}));
  EXPECT_GT(Power.SupplyVoltages[0], 4000);
  EXPECT_EQ(Server->Driver(), "bench one");
}

TEST_F(RemoteInstrument, ACommandSentWhileTheInstrumentIsAwayReachesItOnceItIsBack) {
  const auto Remote = Client();
  const std::string Address = Server->Address();
  Server.reset();
  auto Sent = std::async(std::launch::async, [&] {
    return Remote->Call({PowerCommand, {}, 3000, {}});  // a minute of real time
  });
  std::this_thread::sleep_for(200ms);
  Server = Serve(Address);
  ASSERT_EQ(Sent.wait_for(30s), std::future_status::ready);
  EXPECT_GT(Decode<TInternalStateReply>(Sent.get()).SupplyVoltages[0], 4000);
}

TEST_F(RemoteInstrument, AnInstrumentAwayForTheWholeTimeOutIsALinkFailure) {
  const auto Remote = Client();
  Server.reset();
  try {
    Remote->Call({PowerCommand, {}, 1, {}});
    FAIL() << "a command answered without an instrument";
  } catch (const ECommandTimeOut&) {
    FAIL() << "an instrument that is away was taken for one that does not answer";
  } catch (const ECommandError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr("failed during"), HasSubstr(PowerCommand)));
  }
}

TEST_F(RemoteInstrument, LendsTheSimulatorsHandsAndShowsWhatItLooksLike) {
  const auto Remote = Client();
  EXPECT_NO_THROW(Remote->Hand("plate:", "ABC"));
  EXPECT_THROW(Remote->Hand("plate:", "bad"), std::invalid_argument);
  EXPECT_EQ(Remote->Look(), R"({"drawer":"in"})");

  TInstrumentServer Handless({Instrument, Scale, "hardware", {}, {}, {}},
                             {"127.0.0.1:0", Token, {}});
  const auto Plain = TRemoteInstrument::Connect(Handless.Address(), {Token, 0, "bench two"});
  EXPECT_THROW(Plain->Hand("plate:", "ABC"), ECommandError);
  EXPECT_EQ(Plain->Look(), "{}");
}

// Every answer carries the view, each one newer: the client shows the last one
// while it is fresh and asks again once it is not.
TEST_F(RemoteInstrument, ShowsTheViewTheLastAnswerCarriedWhileItIsFresh) {
  int Views = 0;
  Shown = [&Views] { return "{\"view\":" + std::to_string(++Views) + "}"; };
  auto Kept = Client("bench one", 0, std::chrono::hours(1));
  Kept->Call({PowerCommand, {}, 30, {}});
  EXPECT_EQ(Kept->Look(), R"({"view":1})");
  const int Id = Kept->CallAsync({DarkCommand, {}, 30, {}});
  EXPECT_EQ(Kept->Look(), R"({"view":2})");
  Kept->WaitForResponse(Id, 30, {});
  EXPECT_EQ(Kept->Look(), R"({"view":3})");
  Kept->Hand("plate:", "ABC");
  EXPECT_EQ(Kept->Look(), R"({"view":4})");
  EXPECT_EQ(Views, 4) << "a fresh view was asked for again";
  Kept.reset();

  Server = Serve();  // a seat of its own for the next client
  const auto Asking = Client("bench two", 0, 0ms);
  Asking->Call({PowerCommand, {}, 30, {}});
  EXPECT_EQ(Asking->Look(), R"({"view":6})") << "a stale view was shown";
}

// The view an answer carries is taken once the command has changed the
// instrument: a redraw that shows it without asking again shows the change.
TEST_F(RemoteInstrument, TheViewAnAnswerCarriesShowsWhatTheCommandChanged) {
  for (const auto& Row : ViewedCommands()) {
    TSimInstrument Sim(Clock);
    const TInstrumentServer Served(
        {Sim,
         Scale,
         "simulated instrument",
         {},
         [&Sim] { return engine::LookToJson(engine::LookAt(Sim)).dump(); },
         {}},
        {"127.0.0.1:0", Token, {}});
    const auto Remote = TRemoteInstrument::Connect(Served.Address(),
                                                   {Token, 0, "bench one", std::chrono::hours(1)});
    SendViewed(*Remote, Row);
    const auto Look = engine::LookFromJson(nlohmann::json::parse(Remote->Look()));
    EXPECT_EQ(engine::DescribeInstrument(Look, {Row.Part}), Row.Shown) << RowName(Row);
  }
}

// A check's run as its log has it.
using TRun = std::function<std::vector<std::string>(TCheckHarness&)>;

template <class TCheck>
TRun RunOf(int Number) {
  return [Number](TCheckHarness& H) {
    auto Check = H.Make<TCheck>(Number);
    Check->InitCheck();
    Check->Execute();
    return H.Log.Lines();
  };
}

TLinkReply Flagged(TLinkReply Reply) {
  Reply.Common = {true, 3, "monitor busy"};
  return Reply;
}

// The power supply, the hot-pixel and the noise checks judge the values of a
// reply that carries the error flag: over the link they judge the same values as
// in process, from a driver that answers with the flag and its values.
TEST_F(RemoteInstrument, ChecksJudgeTheValuesAnAnswerCarriesWithItsErrorFlag) {
  struct TCase {
    const char* Check;
    std::function<void(TScriptedLink&)> Script;
    TRun Run;
  };
  const std::vector<TCase> Cases = {
      {"power supply",
       [](TScriptedLink& L) {
         L.Reply(PowerCommand, Flagged(ToLinkReply(TInternalStateReply{
                                   {5012, 24049, 24050, 23990, 24001}, 2500, 2500, 2500})));
       },
       RunOf<TCheckPowerSupply>(1101)},
      {"hot pixels",
       [](TScriptedLink& L) {
         L.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
         L.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync",
                 Flagged(ToLinkReply(THotPixelSearchReply{42, 0})));
       },
       RunOf<TCheckHotPixels>(2210)},
      {"noise",
       [](TScriptedLink& L) {
         L.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2, 3));
         L.Respond("TCtrlRawdataReduction.GetResult", [](const TLinkArgs&, int Call) {
           TImageResultReply R{Call, std::vector<std::int32_t>(96, 1000 + Call % 3)};
           return Flagged(ToLinkReply(R));
         });
       },
       RunOf<TMeasureNoise>(2212)},
  };
  for (const auto& Case : Cases) {
    TCheckHarness InProcess;
    Case.Script(InProcess.Link);
    const auto Judged = Case.Run(InProcess);
    EXPECT_THAT(Judged, Contains("done passed")) << Case.Check;

    TVirtualClock DriverClock(true);
    TScriptedLink Driver(DriverClock);
    Case.Script(Driver);
    const TInstrumentServer Far({Driver, 1.0, "a driver", {}, {}, {}}, {"127.0.0.1:0", Token, {}});
    const auto Remote = TRemoteInstrument::Connect(Far.Address(), {Token, 0, "bench one"});
    TCheckHarness OverLink(true, Remote.get());
    EXPECT_EQ(Case.Run(OverLink), Judged) << Case.Check;
  }
}

// The simulator's error flag leaves the values in, and they cross the link.
TEST_F(RemoteInstrument, TheSimulatorsErrorFlagKeepsTheValuesTheCheckJudges) {
  Fault(PowerCommand, TFaultKind::ErrorFlag);
  const auto Remote = Client();
  TCheckHarness OverLink(true, Remote.get());
  const auto Lines = RunOf<TCheckPowerSupply>(1101)(OverLink);
  EXPECT_THAT(Lines, Contains("done passed"));
  EXPECT_THAT(Lines, Contains(HasSubstr("trace 50 Power24V4: 2")));
}

// Two commands under way at once: the first one's view is taken before the
// second one's, but arrives after it. The client cannot tell which is newer, so
// it keeps neither and asks: a redraw never goes back to the older view.
TEST_F(RemoteInstrument, AViewThatMayBeOlderThanTheOneShownIsNotKept) {
  std::promise<void> FirstTaken;
  std::promise<void> Overtaken;
  const std::shared_future<void> Released = Overtaken.get_future().share();
  std::atomic<int> Views = 0;
  Shown = [&] {
    const int View = ++Views;
    if (View == 1) {
      FirstTaken.set_value();
      Released.wait_for(30s);
    }
    return "{\"view\":" + std::to_string(View) + "}";
  };
  const auto Remote = Client("bench one", 0, std::chrono::hours(1));
  auto First = std::async(std::launch::async, [&] { Remote->Call({PowerCommand, {}, 30, {}}); });
  ASSERT_EQ(FirstTaken.get_future().wait_for(30s), std::future_status::ready);
  Remote->Call({PowerCommand, {}, 30, {}});
  EXPECT_EQ(Remote->Look(), R"({"view":2})");
  Overtaken.set_value();
  First.get();
  EXPECT_EQ(Remote->Look(), R"({"view":3})") << "the older view came back";
}

TEST_F(RemoteInstrument, AnAnswerLostWithARestartedInstrumentSaysSo) {
  const auto Remote = Client();
  SlowDarkValues();
  const int Id = Remote->CallAsync({DarkCommand, {}, 30, {}});
  const std::string Address = Server->Address();
  Server.reset();
  Server = Serve(Address);
  Remote->Call({PowerCommand, {}, 30, {}});  // meets the restarted instrument first
  try {
    Remote->WaitForResponse(Id, 30, {});
    FAIL() << "an answer came from an instrument that restarted since";
  } catch (const ECommandError& E) {
    EXPECT_THAT(E.what(), AllOf(HasSubstr("restarted"), HasSubstr(DarkCommand),
                                HasSubstr("its answer is lost")));
  }
}

// An instrument whose server cancels the first command it is sent, as gRPC does
// with a request no handler has taken yet when the server shuts down.
class TCancellingOnce final : public wire::v1::Instrument::Service {
 public:
  grpc::Status Connect(grpc::ServerContext*, const wire::v1::ConnectRequest*,
                       wire::v1::ConnectReply* Reply) override {
    Reply->set_session("only");
    return grpc::Status::OK;
  }
  grpc::Status Hold(grpc::ServerContext* Context, const wire::v1::HoldRequest*,
                    grpc::ServerWriter<wire::v1::HoldEvent>* Writer) override {
    wire::v1::HoldEvent Held;
    Held.set_state("held");
    Writer->Write(Held);
    while (!Context->IsCancelled()) {
      std::this_thread::sleep_for(10ms);
    }
    return grpc::Status::OK;
  }
  grpc::Status Call(grpc::ServerContext*, const wire::v1::CommandRequest*,
                    wire::v1::CommandReply* Reply) override {
    if (Calls++ == 0) {
      return grpc::Status::CANCELLED;
    }
    Reply->mutable_answer();
    return grpc::Status::OK;
  }
  std::atomic<int> Calls = 0;
};

TEST_F(RemoteInstrument, ARequestTheServerCancelledUntakenIsSentAgain) {
  TCancellingOnce Service;
  int Port = 0;
  grpc::ServerBuilder Builder;
  Builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &Port);
  Builder.RegisterService(&Service);
  const auto Cancelling = Builder.BuildAndStart();
  {
    const auto Remote =
        TRemoteInstrument::Connect("127.0.0.1:" + std::to_string(Port), {"token", 0, "bench"});
    EXPECT_FALSE(Remote->Call({"TModuleLamp.SwitchOff", {}, 30, {}}).Common.ErrorFlag);
  }
  EXPECT_EQ(Service.Calls, 2);
  Cancelling->Shutdown();
}

}  // namespace
}  // namespace solvane::test
