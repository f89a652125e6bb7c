// The conformance run against the simulator served over the contract (every
// promise tried is kept) and against small drivers that each break one promise
// (it must be caught, and named by that promise). A broken driver is a thin
// service in front of the simulator's server that forwards every request and
// spoils one thing. What the checks send comes from the dry run of the checks,
// once for all tests; the instrument runs at time scale 100.

#include <gmock/gmock.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "host/CheckCommands.h"
#include "instrument.grpc.pb.h"
#include "link/AccessToken.h"
#include "link/Address.h"
#include "link/Conformance.h"
#include "link/InstrumentServer.h"
#include "link/Wire.h"
#include "platform/jobs/Clock.h"
#include "sim/SimInstrument.h"

namespace solvane::test {
namespace {

namespace cf = conformance;
namespace v1 = wire::v1;
using namespace std::chrono_literals;
using grpc::ServerContext;
using grpc::Status;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr double Scale = 100;

// How a broken driver spoils what the simulator's server answered.
struct TSpoil {
  const char* Name;
  const char* Breaks;  // the promise it breaks
  // Spoils the answer of a Call of Command; empty: answers as it is.
  std::function<void(const std::string& Command, v1::CommandReply&)> Answer = {};
  bool NeverTimesOut = false;  // a Wait of 0 s waits until its client gives up
  bool AdmitsSecond = false;   // a second client gets a session of its own
};

// Forwards every request to the real server at Target, spoiled as Spoil says.
class TSpoiledDriver final : public v1::Instrument::Service {
 public:
  TSpoiledDriver(const std::string& Target, const TSpoil& Spoil)
      : FStub(v1::Instrument::NewStub(
            grpc::CreateChannel(Target, grpc::InsecureChannelCredentials()))),
        FSpoil(Spoil) {}

  Status Connect(ServerContext* C, const v1::ConnectRequest* R, v1::ConnectReply* Out) override {
    Status S = FStub->Connect(Forwarded(*C).get(), *R, Out);
    if (FSpoil.AdmitsSecond && S.error_code() == grpc::StatusCode::FAILED_PRECONDITION) {
      Out->set_session("a second session");
      return Status::OK;
    }
    return S;
  }
  Status Hold(ServerContext* C, const v1::HoldRequest* R,
              grpc::ServerWriter<v1::HoldEvent>* Writer) override {
    const auto Inner = Forwarded(*C);
    const auto Reader = FStub->Hold(Inner.get(), *R);
    v1::HoldEvent Event;
    if (!Reader->Read(&Event)) {
      return Reader->Finish();
    }
    Writer->Write(Event);
    while (!C->IsCancelled()) {
      std::this_thread::sleep_for(20ms);
    }
    Inner->TryCancel();
    Reader->Finish();
    return Status::OK;
  }
  Status Call(ServerContext* C, const v1::CommandRequest* R, v1::CommandReply* Out) override {
    const Status S = FStub->Call(Forwarded(*C).get(), *R, Out);
    if (S.ok() && FSpoil.Answer) {
      FSpoil.Answer(R->command(), *Out);
    }
    return S;
  }
  Status Start(ServerContext* C, const v1::CommandRequest* R, v1::Started* Out) override {
    return FStub->Start(Forwarded(*C).get(), *R, Out);
  }
  Status Wait(ServerContext* C, const v1::WaitRequest* R, v1::CommandReply* Out) override {
    while (FSpoil.NeverTimesOut && R->time_out() == 0 && !C->IsCancelled()) {
      std::this_thread::sleep_for(20ms);
    }
    return FStub->Wait(Forwarded(*C).get(), *R, Out);
  }
  Status Hand(ServerContext* C, const v1::HandRequest* R, v1::HandReply* Out) override {
    return FStub->Hand(Forwarded(*C).get(), *R, Out);
  }
  Status Look(ServerContext* C, const v1::LookRequest* R, v1::LookReply* Out) override {
    return FStub->Look(Forwarded(*C).get(), *R, Out);
  }

 private:
  // A request to the real server with the token the client gave, cancelled
  // with the client's.
  static std::unique_ptr<grpc::ClientContext> Forwarded(const ServerContext& C) {
    auto Out = std::make_unique<grpc::ClientContext>();
    const auto It = C.client_metadata().find(TokenMetadata);
    if (It != C.client_metadata().end()) {
      Out->AddMetadata(TokenMetadata, std::string(It->second.data(), It->second.size()));
    }
    Out->set_deadline(C.deadline());
    return Out;
  }

  std::unique_ptr<v1::Instrument::Stub> FStub;
  const TSpoil& FSpoil;
};

// Packs Message as the reply of Reply's answer.
void Repack(v1::CommandReply& Reply, const google::protobuf::Message& Message) {
  Reply.mutable_answer()->mutable_reply()->PackFrom(Message);
}

void OnlyFor(const std::string& Command, const std::string& Spoiled, v1::CommandReply& Reply,
             const std::function<void(v1::CommandReply&)>& Spoil) {
  if (Command == Spoiled && Reply.has_answer()) {
    Spoil(Reply);
  }
}

constexpr const char* Power = "TCtrlBlockThermoCycler.GetInternalState";
constexpr const char* Cover = "TCtrlBlockThermoCycler.GetCoverTemp";

const std::vector<TSpoil>& Spoils() {
  static const std::vector<TSpoil> Table = {
      {"a field missing from a typed reply", Power,
       [](const std::string& Command, v1::CommandReply& Reply) {
         OnlyFor(Command, Power, Reply, [](v1::CommandReply& R) {
           v1::InternalStateReply State;
           R.answer().reply().UnpackTo(&State);
           State.clear_supplyvoltages();
           Repack(R, State);
         });
       }},
      {"another message packed", Cover,
       [](const std::string& Command, v1::CommandReply& Reply) {
         OnlyFor(Command, Cover, Reply, [](v1::CommandReply& R) { Repack(R, v1::CounterReply()); });
       }},
      {"a field of the wrong kind", Cover,
       [](const std::string& Command, v1::CommandReply& Reply) {
         OnlyFor(Command, Cover, Reply, [](v1::CommandReply& R) {
           v1::LastReadReply Text;  // field 1 a string, where CoverTemp is an int32
           Text.set_barcode("hot");
           google::protobuf::Any& Any = *R.mutable_answer()->mutable_reply();
           Any.set_value(Text.SerializeAsString());
         });
       }},
      {"an error flag without the values it carries", "the error flag",
       [](const std::string& Command, v1::CommandReply& Reply) {
         OnlyFor(Command, Power, Reply, [](v1::CommandReply& R) {
           R.mutable_answer()->mutable_status()->set_error_flag(true);
           R.mutable_answer()->clear_reply();
         });
       }},
      {"an answer that never comes", "time-outs", {}, true},
      {"a second client admitted", "one driver at a time", {}, false, true},
  };
  return Table;
}

class Conformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path Data = std::filesystem::path(SOLVANE_SOURCE_DIR) / "data";
    const auto Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
    Sent = std::make_unique<cf::TChecksSend>(
        host::DryRunChecks(*Module, engine::TCatalogue::LoadFile(Data / "catalogue.json"), Data));
  }
  static void TearDownTestSuite() { Sent.reset(); }

  std::unique_ptr<TInstrumentServer> Serve(std::vector<std::string> Offers = {}) {
    TServedInstrument Served{Instrument, Scale, "simulated instrument, seed 1", {}, {}, {}};
    Served.Hand = [](const std::string& Action, const std::string& Argument) {
      throw std::invalid_argument(Action + " takes no \"" + Argument + "\"");
    };
    Served.Look = [] { return std::string(R"({"parts": {"door": "door closed"}})"); };
    Served.Rest = [this] { return Instrument.BringToRest(); };
    Served.Offers = std::move(Offers);
    return std::make_unique<TInstrumentServer>(Served,
                                               TInstrumentServerOptions{"127.0.0.1:0", Token, {}});
  }
  cf::TConformance Verify(const std::string& Address) {
    return cf::Verify({wire::ClientUrl(Address), Token, "solvane instrument verify on test"},
                      *Sent);
  }

  static inline std::unique_ptr<cf::TChecksSend> Sent;
  TScaledClock Clock{Scale};
  TSimInstrument Instrument{Clock};
  std::string Token = NewToken();
};

std::vector<std::string> Broken(const cf::TConformance& Result) {
  std::vector<std::string> Out;
  for (const auto& F : Result.Findings) {
    if (F.Verdict == cf::TVerdict::Broken) {
      Out.push_back(F.Promise + ": " + F.Seen);
    }
  }
  return Out;
}

TEST_F(Conformance, TheSimulatorsServerKeepsEveryPromiseTried) {
  const auto Server = Serve();
  const cf::TConformance Result = Verify(Server->Address());
  EXPECT_TRUE(Result.Kept()) << ::testing::PrintToString(Broken(Result));
  EXPECT_EQ(Result.ChecksNotAllowed.size(), 0u);
  std::map<std::string, cf::TVerdict> Verdicts;
  std::map<std::string, std::string> Seen;
  for (const auto& F : Result.Findings) {
    Verdicts[F.Promise] = F.Verdict;
    Seen[F.Promise] = F.Seen;
  }
  for (const auto& Promise : cf::Promises()) {
    if (std::string(Promise.Name) != "the commands" &&
        std::string(Promise.Name) != "a restart mid-command") {
      EXPECT_EQ(Verdicts[Promise.Name], cf::TVerdict::Kept)
          << Promise.Name << ": " << Seen[Promise.Name];
    }
  }
  EXPECT_EQ(Verdicts[Power], cf::TVerdict::Kept);
  EXPECT_EQ(Verdicts["TCtrlDetectionControl.SetEXFilterParameter"], cf::TVerdict::NotTried)
      << "the instrument's calibration data is never written";
  EXPECT_EQ(Instrument.CallCount("TCtrlDetectionControl.SetEXFilterParameter"), 0);
}

TEST_F(Conformance, ABrokenDriverIsCaughtByThePromiseItBreaks) {
  const auto Server = Serve();
  for (const TSpoil& Spoil : Spoils()) {
    SCOPED_TRACE(Spoil.Name);
    TSpoiledDriver Driver(Server->Address(), Spoil);
    grpc::ServerBuilder Builder;
    int Port = 0;
    Builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &Port);
    Builder.RegisterService(&Driver);
    const auto Spoiled = Builder.BuildAndStart();
    const cf::TConformance Result = Verify("127.0.0.1:" + std::to_string(Port));
    EXPECT_FALSE(Result.Kept());
    EXPECT_THAT(Broken(Result), Contains(HasSubstr(std::string(Spoil.Breaks) + ": ")));
    Spoiled->Shutdown(std::chrono::system_clock::now() + 1s);
  }
}

// A driver for part of the instrument (here: all but the camera) declares
// what it offers: the commands outside are not offered, never sent, and the
// checks that need them are named; the rest is kept.
TEST_F(Conformance, ADriverOfPartOfTheInstrumentIsVerifiedOnWhatItOffers) {
  std::vector<std::string> Offers;
  for (const auto& Command : wire::ContractCommands()) {
    if (!Command.starts_with("TCtrlRawdataReduction.")) {
      Offers.push_back(Command);
    }
  }
  const auto Server = Serve(Offers);
  const cf::TConformance Result = Verify(Server->Address());
  EXPECT_TRUE(Result.Kept()) << ::testing::PrintToString(Broken(Result));
  EXPECT_EQ(Result.Offers.size(), Offers.size());
  for (const auto& F : Result.Findings) {
    if (F.Promise.starts_with("TCtrlRawdataReduction.")) {
      EXPECT_EQ(F.Verdict, cf::TVerdict::NotOffered) << F.Promise;
    }
  }
  EXPECT_EQ(Instrument.CallCount("TCtrlRawdataReduction.TriggerImage"), 0);
  EXPECT_EQ(Result.ChecksNotAllowed.count("Checkhotpixels.TCheckHotPixels"), 1u);
  EXPECT_EQ(Result.ChecksNotAllowed.count("Checkpowersupply.TCheckPowerSupply"), 0u);
}

}  // namespace
}  // namespace solvane::test
