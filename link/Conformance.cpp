#include "link/Conformance.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <grpcpp/grpcpp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "instrument.grpc.pb.h"
#include "link/AccessToken.h"
#include "link/RemoteInstrument.h"
#include "link/SeatHold.h"
#include "link/Wire.h"
#include "platform/instrument/Rest.h"

namespace solvane::conformance {

namespace {

namespace v1 = wire::v1;
namespace pb = ::google::protobuf;
using namespace std::chrono_literals;
using grpc::ClientContext;
using grpc::Status;
using grpc::StatusCode;

// Real time beyond a command's own time-out that a request waits, as the
// client does: the driver's own TIMED_OUT comes first.
constexpr double MarginSeconds = 2.0;
constexpr auto ConnectWithin = 5s;
// How long a restarted driver may take to answer again.
constexpr auto BackWithin = 30s;
// The slowest started command that still counts as brief, in instrument ms:
// the time-out and the cancellation exercise it (the checks' short test run),
// so nothing longer is started for them.
constexpr double BriefMs = 300000;
// A cancel needs this long to reach a driver (a server looks whether its
// client cancelled every tenth of a second or so): an answer due sooner may be
// taken by the cancelled wait, which tells nothing.
constexpr auto CancelReaches = 500ms;
// When the cancellation's client cancels its wait.
constexpr auto CancelAfter = 50ms;
// Commands that change what the instrument keeps beyond a reset: its
// reference-channel EEPROM (calibration data a check writes back after the
// engineer edited what it read), the lamp's counters, its stored acquisitions,
// its development flags. The arguments a dry run on the simulator saw are the
// simulator's own data, so they are never sent to a driver.
bool ChangesWhatItKeeps(const std::string& Command) {
  static const std::set<std::string> Keeps = {
      "TCtrlDetectionControl.SetEEPROMStructureType",
      "TCtrlDetectionControl.SetFluorScalingFactor",
      "TCtrlDetectionControl.SetMarkerDetectionFilter",
      "TCtrlDetectionControl.SetLampIntFilter",
      "TCtrlDetectionControl.SetEXFilterParameter",
      "TCtrlDetectionControl.SetEMFilterParameter",
      "TCtrlDetectionControl.SetRefChnFactor",
      "TModuleResourceServer.LampExchange",
      "TModuleResourceServer.SetInstrumentDevelopmentFlag",
      "TModuleDataServer.DeleteAcquisition",
  };
  return Keeps.count(Command) != 0;
}

// What a finding quotes of a message.
constexpr std::size_t QuoteChars = 240;

std::string Quote(const std::string& Text) {
  return Text.size() <= QuoteChars ? Text : Text.substr(0, QuoteChars - 3) + "...";
}

std::string StatusText(const Status& S) {
  static const char* const Names[] = {"OK",
                                      "CANCELLED",
                                      "UNKNOWN",
                                      "INVALID_ARGUMENT",
                                      "DEADLINE_EXCEEDED",
                                      "NOT_FOUND",
                                      "ALREADY_EXISTS",
                                      "PERMISSION_DENIED",
                                      "RESOURCE_EXHAUSTED",
                                      "FAILED_PRECONDITION",
                                      "ABORTED",
                                      "OUT_OF_RANGE",
                                      "UNIMPLEMENTED",
                                      "INTERNAL",
                                      "UNAVAILABLE",
                                      "DATA_LOSS",
                                      "UNAUTHENTICATED"};
  const auto Code = static_cast<std::size_t>(S.error_code());
  const std::string Name = Code < std::size(Names) ? Names[Code] : std::to_string(Code);
  return S.error_message().empty() ? Name : Name + " (" + Quote(S.error_message()) + ")";
}

// A range or a count the contract states for a field of a reply.
struct TFieldRule {
  const char* Message;
  const char* Field;
  int Count = 0;     // repeated: exactly so many values; 0: any
  int RunOf = 0;     // repeated: runs of so many values; 0: any
  std::int64_t Low;  // each value
  std::int64_t High;
  const char* Unit;
};

constexpr std::int64_t Int32Low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32High = std::numeric_limits<std::int32_t>::max();
// Temperatures in 1/100 °C that an instrument may report: -50 °C to 150 °C.
constexpr std::int64_t ColdLow = -5000;
constexpr std::int64_t HotHigh = 15000;

// What the contract says of the replies' values (their comments in the .proto).
const std::vector<TFieldRule>& FieldRules() {
  static const std::vector<TFieldRule> Rules = {
      {"InternalStateReply", "SupplyVoltages", 5, 0, 0, 40000, "mV"},
      {"InternalStateReply", "BlockTemp", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"InternalStateReply", "MonitorTemp1", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"InternalStateReply", "MonitorTemp2", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"InternalStateReply", "CoverTemp", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"InternalStateReply", "HeatsinkTemp1", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"InternalStateReply", "HeatsinkTemp2", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"InternalStateReply", "HeatsinkPCBTemp", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"CoverTempReply", "CoverTemp", 0, 0, ColdLow, HotHigh, "1/100 °C"},
      {"RefChannelReply", "Value", 0, 0, 0, 65535, ""},
      {"ImageResultReply", "Wells", 96, 0, Int32Low, Int32High, ""},
      {"InstrumentStatesReply", "States", 19, 0, 0, 255, ""},
      {"FiltersReply", "ExFilters", 0, 12, Int32Low, Int32High, ""},
      {"FiltersReply", "EmFilters", 0, 11, Int32Low, Int32High, ""},
  };
  return Rules;
}

// Why a value of Field breaks Rule; empty when none does.
std::string RuleProblem(const TFieldRule& Rule, const TLinkValue& Value) {
  std::vector<std::int64_t> Values;
  if (const auto* List = std::get_if<std::vector<std::int64_t>>(&Value)) {
    Values = *List;
    const auto N = static_cast<int>(Values.size());
    const std::string Field = std::string("\"") + Rule.Field + "\" holds " + std::to_string(N);
    if (Rule.Count > 0 && N != Rule.Count) {
      return Field + " values, where the contract has exactly " + std::to_string(Rule.Count);
    }
    if (Rule.RunOf > 0 && N % Rule.RunOf != 0) {
      return Field + " values, where the contract has runs of " + std::to_string(Rule.RunOf);
    }
  } else if (const auto* One = std::get_if<std::int64_t>(&Value)) {
    Values.push_back(*One);
  }
  for (const std::int64_t V : Values) {
    if (V < Rule.Low || V > Rule.High) {
      return std::string("\"") + Rule.Field + "\" holds " + std::to_string(V) + " " + Rule.Unit +
             ", beyond " + std::to_string(Rule.Low) + " to " + std::to_string(Rule.High);
    }
  }
  return {};
}

// Whether a field arrived on the wire as its kind travels: protobuf reads a
// field of another wire type as unknown and leaves the field at its default,
// so a string sent for an int32 would read as 0.
bool TravelsAs(const pb::FieldDescriptor& Field, pb::UnknownField::Type Wire) {
  using Cpp = pb::FieldDescriptor::CppType;
  switch (Field.cpp_type()) {
    case Cpp::CPPTYPE_STRING:
    case Cpp::CPPTYPE_MESSAGE:
      return Wire == pb::UnknownField::TYPE_LENGTH_DELIMITED;
    case Cpp::CPPTYPE_DOUBLE:
      return Wire == pb::UnknownField::TYPE_FIXED64;
    default:  // integers and flags; a repeated one packed, or one by one
      return Wire == pb::UnknownField::TYPE_VARINT ||
             (Field.is_repeated() && Wire == pb::UnknownField::TYPE_LENGTH_DELIMITED);
  }
}

std::string WireProblem(const pb::Descriptor& Message, const std::string& Bytes) {
  pb::UnknownFieldSet Raw;
  if (!Raw.ParseFromString(Bytes)) {
    return "its " + Message.name() + " is unreadable";
  }
  for (int I = 0; I < Raw.field_count(); ++I) {
    const pb::UnknownField& Sent = Raw.field(I);
    const pb::FieldDescriptor* Field = Message.FindFieldByNumber(Sent.number());
    if (Field == nullptr) {
      return "its " + Message.name() + " carries a field numbered " +
             std::to_string(Sent.number()) + ", which the contract does not have";
    }
    if (!TravelsAs(*Field, Sent.type())) {
      return "the field \"" + Field->name() + "\" of its " + Message.name() +
             " is of another kind than the contract's " + Field->type_name();
    }
  }
  return {};
}

// Why an answer of Command does not fit the contract; empty when it fits. An
// error flag without values is the error flag's promise, judged there.
std::string AnswerProblem(const std::string& Command, const v1::Answer& Answer) {
  if (!Answer.has_status()) {
    return "the answer carries no status";
  }
  const pb::Descriptor& Message = *wire::ReplyMessageOf(Command);
  if (Answer.has_reply() && &Message != v1::StatusOnly::descriptor()) {
    const std::string& Url = Answer.reply().type_url();
    if (Url.substr(Url.rfind('/') + 1) == Message.full_name()) {
      if (std::string Problem = WireProblem(Message, Answer.reply().value()); !Problem.empty()) {
        return Problem;
      }
    }
  }
  try {
    const TLinkReply Reply = wire::LinkReplyOf(Command, Answer);
    for (const TFieldRule& Rule : FieldRules()) {
      for (const auto& [Name, Value] : Reply.Fields) {
        if (Message.name() == Rule.Message && Name == Rule.Field) {
          if (std::string Problem = RuleProblem(Rule, Value); !Problem.empty()) {
            return Problem;
          }
        }
      }
    }
  } catch (const ECommandError& E) {
    const bool FlagWithout = Answer.status().error_flag() && !Answer.has_reply();
    return FlagWithout ? std::string() : E.what();
  }
  return {};
}

// The answer a promise got, in a few words.
std::string Outcome(const v1::CommandReply& Reply) {
  if (Reply.has_raised()) {
    return std::string("Raised ") +
           (Reply.raised().kind() == v1::Raised::TIMED_OUT ? "TIMED_OUT" : "REFUSED") + " (" +
           Quote(Reply.raised().message()) + ")";
  }
  if (!Reply.has_answer()) {
    return "nothing";
  }
  const std::string& Url = Reply.answer().reply().type_url();
  return "an Answer" + (Url.empty() ? std::string() : " with a " + Url.substr(Url.rfind('/') + 1));
}

bool TimedOut(const v1::CommandReply& Reply) {
  return Reply.has_raised() && Reply.raised().kind() == v1::Raised::TIMED_OUT;
}

// What the run asked and what came back.
struct TExchange {
  std::string Command;
  v1::CommandReply Reply;
};

}  // namespace

// The driver as the run sees it: its stub, the session that holds the seat,
// and everything the promises tried so far.
class TProbe {
 public:
  TProbe(const TDriver& Driver, const TChecksSend& Sent) : FDriver(Driver), FSent(Sent) {
    std::string Target;
    try {
      Target = InstrumentTarget(Driver.Url);
    } catch (const ERemoteError& E) {
      throw ENotReached(E.what());
    }
    FStub =
        v1::Instrument::NewStub(grpc::CreateChannel(Target, grpc::InsecureChannelCredentials()));
    TakeSeat();
  }

  const TDriver& Driver() const { return FDriver; }
  const TChecksSend& Sent() const { return FSent; }
  const v1::ConnectReply& First() const { return FFirst; }
  const std::string& Session() const { return FSession; }
  bool Offered(const std::string& Command) const { return wire::Offered(FOffers, Command); }
  std::vector<TFinding>& Findings() { return FFindings; }
  std::vector<TExchange>& Exchanges() { return FExchanges; }
  v1::Instrument::Stub& Stub() { return *FStub; }

  void Find(const char* Promise, TVerdict Verdict, std::string Seen) {
    FFindings.push_back({Promise, Verdict, std::move(Seen)});
  }

  // A Connect as a client named Client with Token; an empty token sends none.
  Status Connect(const std::string& Token, const std::string& Client, v1::ConnectReply& Reply) {
    ClientContext Context;
    if (!Token.empty()) {
      Context.AddMetadata(TokenMetadata, BearerOf(Token));
    }
    Context.set_deadline(std::chrono::system_clock::now() + ConnectWithin);
    Context.set_wait_for_ready(true);
    v1::ConnectRequest Request;
    Request.set_client(Client);
    return FStub->Connect(&Context, Request, &Reply);
  }

  // Connects and holds the seat; throws ENotReached saying why not.
  v1::ConnectReply TakeSeat() {
    v1::ConnectReply Reply;
    const Status S = Connect(FDriver.Token, FDriver.Client, Reply);
    if (S.error_code() == StatusCode::UNAUTHENTICATED) {
      throw ENotReached("the instrument at " + FDriver.Url + " refused the access token");
    }
    if (!S.ok()) {
      throw ENotReached("no instrument driver answers at " + FDriver.Url + ": " + StatusText(S));
    }
    FHold.reset();
    try {
      FHold = std::make_unique<wire::TSeatHold>(*FStub, FDriver.Token, Reply.session());
    } catch (const ERemoteError& E) {
      throw ENotReached(E.what());
    }
    if (FFirst.session().empty()) {
      FFirst = Reply;
      FOffers.assign(Reply.offers().begin(), Reply.offers().end());
      std::sort(FOffers.begin(), FOffers.end());
    }
    FSession = Reply.session();
    FScale = Reply.time_scale() > 0 ? Reply.time_scale() : 1.0;
    return Reply;
  }
  void LeaveSeat() { FHold.reset(); }

  // A command's context: the token, and a deadline TimeOut seconds of
  // instrument time and the margin away.
  std::unique_ptr<ClientContext> Context(int TimeOut) const {
    auto Out = std::make_unique<ClientContext>();
    Out->AddMetadata(TokenMetadata, BearerOf(FDriver.Token));
    Out->set_deadline(std::chrono::system_clock::now() + Seconds(TimeOut));
    return Out;
  }
  std::chrono::milliseconds Seconds(double InstrumentSeconds) const {
    return std::chrono::milliseconds(
        static_cast<long long>((std::max(InstrumentSeconds, 0.0) / FScale + MarginSeconds) * 1000));
  }
  double Scale() const { return FScale; }

  v1::CommandRequest Request(const TSentCommand& Sent, int TimeOut) const {
    v1::CommandRequest Out;
    Out.set_session(FSession);
    Out.set_command(Sent.Command);
    for (const auto& Arg : Sent.Args) {
      wire::PutValue(Arg, *Out.add_args());
    }
    Out.set_time_out(TimeOut);
    return Out;
  }
  Status Call(const TSentCommand& Sent, v1::CommandReply& Reply) {
    const auto C = Context(Sent.TimeOut);
    return FStub->Call(C.get(), Request(Sent, Sent.TimeOut), &Reply);
  }
  Status Start(const TSentCommand& Sent, v1::Started& Reply) {
    const auto C = Context(0);
    return FStub->Start(C.get(), Request(Sent, 0), &Reply);
  }
  // Waits for Id; a client that cancels after CancelAfter (zero: never).
  Status Wait(int Id, int TimeOut, v1::CommandReply& Reply,
              std::chrono::milliseconds CancelAfter = 0ms) {
    const auto C = Context(TimeOut);
    v1::WaitRequest Request;
    Request.set_session(FSession);
    Request.set_id(Id);
    Request.set_time_out(TimeOut);
    std::jthread Canceller;
    if (CancelAfter > 0ms) {
      Canceller = std::jthread([&C, CancelAfter](std::stop_token Stop) {
        std::mutex M;
        std::unique_lock L(M);
        std::condition_variable_any Cv;
        Cv.wait_for(L, Stop, CancelAfter, [] { return false; });
        if (!Stop.stop_requested()) {
          C->TryCancel();
        }
      });
    }
    return FStub->Wait(C.get(), Request, &Reply);
  }
  // Waits for the answer of a started command as often as it may take.
  Status WaitOut(const TSentCommand& Sent, int Id, v1::CommandReply& Reply) {
    const int TimeOut = std::max(Sent.TimeOut, 1);
    const int Waits = 2 + static_cast<int>(std::ceil(2 * Sent.TookMs / 1000.0 / TimeOut));
    Status S;
    for (int I = 0; I < Waits; ++I) {
      Reply.Clear();
      S = Wait(Id, TimeOut, Reply);
      if (!S.ok() || !TimedOut(Reply)) {
        break;
      }
    }
    return S;
  }

  // The brief started commands the checks send that the driver offers,
  // slowest first.
  std::vector<const TSentCommand*> Slow() const {
    std::vector<const TSentCommand*> Out;
    for (const auto& Sent : FSent.Commands) {
      if (Sent.Started && Offered(Sent.Command) && Sent.TookMs <= BriefMs) {
        Out.push_back(&Sent);
      }
    }
    std::stable_sort(Out.begin(), Out.end(), [](const TSentCommand* A, const TSentCommand* B) {
      return A->TookMs > B->TookMs;
    });
    return Out;
  }
  // A started command the time-out's promise left under way, for the
  // cancellation's.
  struct {
    const TSentCommand* Command = nullptr;
    int Id = 0;
  } UnderWay;

 private:
  const TDriver& FDriver;
  const TChecksSend& FSent;
  std::unique_ptr<v1::Instrument::Stub> FStub;
  v1::ConnectReply FFirst;
  std::vector<std::string> FOffers;
  std::string FSession;
  double FScale = 1;
  std::unique_ptr<wire::TSeatHold> FHold;
  std::vector<TFinding> FFindings;
  std::vector<TExchange> FExchanges;
};

namespace {

// --- The promises, in the order they are tried

void TryToken(TProbe& P, const char* Name) {
  std::string Seen;
  for (const std::string& Token : {NewToken(), std::string()}) {
    v1::ConnectReply Ignored;
    const Status S = P.Connect(Token, P.Driver().Client + " (wrong token)", Ignored);
    const std::string Which = Token.empty() ? "without a token: " : "with a wrong token: ";
    if (S.error_code() != StatusCode::UNAUTHENTICATED) {
      P.Find(Name, TVerdict::Broken, Which + StatusText(S));
      return;
    }
    Seen += (Seen.empty() ? "" : "; ") + Which + "UNAUTHENTICATED";
  }
  P.Find(Name, TVerdict::Kept, Seen);
}

void TrySeat(TProbe& P, const char* Name) {
  v1::ConnectReply Reply;
  const Status S = P.Connect(P.Driver().Token, "a second client", Reply);
  const bool Refused = S.error_code() == StatusCode::FAILED_PRECONDITION;
  const bool Named = S.error_message().find(P.Driver().Client) != std::string::npos;
  if (!Refused) {
    P.Find(Name, TVerdict::Broken, "a second client got " + StatusText(S));
  } else if (!Named) {
    P.Find(
        Name, TVerdict::Broken,
        "refused, but without naming the driver \"" + P.Driver().Client + "\": " + StatusText(S));
  } else {
    P.Find(Name, TVerdict::Kept, StatusText(S));
  }
}

// Sends Sent as the checks do and keeps the answer; returns why it does not fit.
std::string Replay(TProbe& P, const TSentCommand& Sent) {
  v1::CommandReply Reply;
  Status S;
  if (Sent.Started) {
    v1::Started Started;
    S = P.Start(Sent, Started);
    if (S.ok() && Started.has_raised()) {
      *Reply.mutable_raised() = Started.raised();
      P.Exchanges().push_back({Sent.Command, Reply});
      return "its Start got " + Outcome(Reply);
    }
    if (S.ok()) {
      S = P.WaitOut(Sent, Started.id(), Reply);
    }
  } else {
    S = P.Call(Sent, Reply);
  }
  if (!S.ok()) {
    return StatusText(S);
  }
  P.Exchanges().push_back({Sent.Command, Reply});
  if (!Reply.has_answer()) {
    return "it answered " + Outcome(Reply);
  }
  return AnswerProblem(Sent.Command, Reply.answer());
}

// The steps of a reset the driver offers, each as a command the run sends.
std::vector<TSentCommand> RestCommands(const TProbe& P) {
  std::vector<TSentCommand> Out;
  for (const TRestStep& Step : RestSteps()) {
    if (P.Offered(Step.Command)) {
      Out.push_back({Step.Command, Step.Args, RestTimeOut, Step.Started, 0});
    }
  }
  return Out;
}

std::string Summary(const std::string& Command, const std::vector<std::string>& Problems) {
  if (!Problems.empty()) {
    return Problems.front();
  }
  const pb::Descriptor& Message = *wire::ReplyMessageOf(Command);
  return &Message == v1::StatusOnly::descriptor() ? "its status" : "its " + Message.name();
}

// Every command the checks send, as they send it and in their order, then the
// steps of a reset; a promise each.
void TryCommands(TProbe& P, const char* /*Name*/) {
  std::map<std::string, std::vector<std::string>> Problems;
  std::vector<TSentCommand> Sends;
  for (const auto& Sent : P.Sent().Commands) {
    if (P.Offered(Sent.Command) && wire::ReplyMessageOf(Sent.Command) != nullptr &&
        !ChangesWhatItKeeps(Sent.Command)) {
      Sends.push_back(Sent);
    }
  }
  for (auto& Rest : RestCommands(P)) {
    Sends.push_back(std::move(Rest));
  }
  for (const auto& Sent : Sends) {
    auto& Seen = Problems[Sent.Command];
    if (std::string Problem = Replay(P, Sent); !Problem.empty()) {
      Seen.push_back(std::move(Problem));
    }
  }
  for (const std::string& Command : wire::ContractCommands()) {
    const std::string Promise = CommandPromise(Command);
    const auto It = Problems.find(Command);
    if (!P.Offered(Command)) {
      P.Find(Promise.c_str(), TVerdict::NotOffered, "not in the driver's offers");
    } else if (ChangesWhatItKeeps(Command)) {
      P.Find(Promise.c_str(), TVerdict::NotTried,
             "it changes what the instrument keeps: never sent by verify");
    } else if (It == Problems.end()) {
      P.Find(Promise.c_str(), TVerdict::NotTried,
             "no check sends it: no arguments are known to be safe");
    } else {
      P.Find(Promise.c_str(), It->second.empty() ? TVerdict::Kept : TVerdict::Broken,
             Summary(Command, It->second));
    }
  }
}

void TryErrorFlag(TProbe& P, const char* Name) {
  int Flagged = 0;
  for (const auto& [Command, Reply] : P.Exchanges()) {
    if (!Reply.has_answer() || !Reply.answer().status().error_flag()) {
      continue;
    }
    ++Flagged;
    const pb::Descriptor& Message = *wire::ReplyMessageOf(Command);
    if (Message.options().GetExtension(v1::values_with_error_flag) && !Reply.answer().has_reply()) {
      P.Find(Name, TVerdict::Broken,
             Command + " came with the error flag but without its " + Message.name() +
                 ", which the contract has carry its values with the flag");
      return;
    }
  }
  P.Find(Name, TVerdict::Kept,
         Flagged == 0 ? "no answer came with the error flag"
                      : std::to_string(Flagged) +
                            " answers came with the error flag, each as "
                            "the contract has it");
}

// Starts Slow; false when the driver did not, with the finding made.
bool Started(TProbe& P, const char* Name, const TSentCommand& Slow, int& Id) {
  v1::Started Reply;
  const Status S = P.Start(Slow, Reply);
  if (!S.ok() || Reply.has_raised()) {
    P.Find(Name, TVerdict::Broken,
           "its Start of " + Slow.Command + " got " +
               (S.ok() ? Reply.raised().message() : StatusText(S)));
    return false;
  }
  Id = Reply.id();
  return true;
}

// A command that answers at once (the lamp that is on already) is no use to a
// promise about waiting: the next slowest is tried.
void TryTimeOut(TProbe& P, const char* Name) {
  const auto Slow = P.Slow();
  for (const TSentCommand* Command : Slow) {
    int Id = 0;
    if (!Started(P, Name, *Command, Id)) {
      return;
    }
    v1::CommandReply Reply;
    const Status S = P.Wait(Id, 0, Reply);
    const std::string What = "a Wait of 0 s for " + Command->Command + " got ";
    if (S.ok() && Reply.has_answer()) {
      continue;
    }
    if (S.error_code() == StatusCode::DEADLINE_EXCEEDED) {
      P.Find(Name, TVerdict::Broken,
             What + "no answer within " + std::to_string(static_cast<int>(MarginSeconds)) + " s");
    } else {
      P.Find(Name, S.ok() && TimedOut(Reply) ? TVerdict::Kept : TVerdict::Broken,
             What + (S.ok() ? Outcome(Reply) : StatusText(S)));
    }
    P.UnderWay = {Command, Id};
    return;
  }
  P.Find(Name, Slow.empty() ? TVerdict::NotOffered : TVerdict::NotTried,
         Slow.empty() ? "no started command of the checks is offered"
                      : "every started command answered at once");
}

void TryCancel(TProbe& P, const char* Name) {
  const auto [Command, Id] = P.UnderWay;
  if (Command == nullptr) {
    P.Find(Name, P.Slow().empty() ? TVerdict::NotOffered : TVerdict::NotTried,
           "no started command under way to wait for");
    return;
  }
  // A wait long enough for the answer, were it not cancelled.
  const int Long = std::max(Command->TimeOut, static_cast<int>(std::ceil(Command->TookMs / 500)));
  v1::CommandReply Reply;
  const Status S = P.Wait(Id, Long, Reply, CancelAfter);
  if (S.ok()) {
    P.Find(Name, TVerdict::NotTried, "the answer came before the client cancelled");
    return;
  }
  // The cancelled wait ended without taking the answer: the next one gets it.
  v1::CommandReply Next;
  const Status Again = P.WaitOut(*Command, Id, Next);
  const std::string Seen = "a Wait for " + Command->Command + " cancelled after " +
                           std::to_string(CancelAfter.count()) + " ms: " + StatusText(S) +
                           "; the next Wait got " +
                           (Again.ok() ? Outcome(Next) : StatusText(Again));
  const auto Due = std::chrono::milliseconds(static_cast<long long>(Command->TookMs / P.Scale()));
  if (Again.ok() && Next.has_answer()) {
    P.Find(Name, TVerdict::Kept, Seen);
  } else if (Due < CancelReaches) {
    P.Find(Name, TVerdict::NotTried, Seen + "; its answer was due too soon to tell");
  } else {
    P.Find(Name, TVerdict::Broken, Seen);
  }
}

void TryStartAndWait(TProbe& P, const char* Name) {
  const auto Slow = P.Slow();
  int Id = 0;
  if (Slow.empty()) {
    P.Find(Name, TVerdict::NotOffered, "no started command of the checks is offered");
    return;
  }
  const TSentCommand& Quick = *Slow.back();
  if (!Started(P, Name, Quick, Id)) {
    return;
  }
  const std::string Seen = Quick.Command + " started as id " + std::to_string(Id);
  v1::CommandReply Reply;
  const Status S = P.WaitOut(Quick, Id, Reply);
  if (!S.ok() || !Reply.has_answer()) {
    P.Find(Name, TVerdict::Broken,
           Seen + "; its Wait got " + (S.ok() ? Outcome(Reply) : StatusText(S)));
    return;
  }
  v1::CommandReply Second;
  const Status Twice = P.Wait(Id, 0, Second);
  const bool Refused = Twice.ok() && Second.has_raised() && !TimedOut(Second);
  P.Find(
      Name, Refused ? TVerdict::Kept : TVerdict::Broken,
      Seen + ", answered; a second Wait got " + (Twice.ok() ? Outcome(Second) : StatusText(Twice)));
}

// Why Json is neither empty nor a JSON object; empty when it is.
std::string ViewProblem(const std::string& Json) {
  if (Json.empty()) {
    return {};
  }
  const auto Parsed = nlohmann::json::parse(Json, nullptr, false);
  return Parsed.is_object() ? std::string() : "no JSON object: " + Quote(Json);
}

void TryView(TProbe& P, const char* Name) {
  int Carried = 0;
  for (const auto& [Command, Reply] : P.Exchanges()) {
    if (std::string Problem = ViewProblem(Reply.look()); !Problem.empty()) {
      P.Find(Name, TVerdict::Broken, "the look of " + Command + " is " + Problem);
      return;
    }
    Carried += Reply.look().empty() ? 0 : 1;
  }
  auto C = P.Context(0);
  v1::LookRequest Request;
  Request.set_session(P.Session());
  v1::LookReply Reply;
  const Status S = P.Stub().Look(C.get(), Request, &Reply);
  const std::string Problem =
      S.ok() ? ViewProblem(Reply.json().empty() ? "?" : Reply.json()) : "refused: " + StatusText(S);
  if (!Problem.empty()) {
    P.Find(Name, TVerdict::Broken, "Look's answer is " + Problem);
    return;
  }
  P.Find(Name, TVerdict::Kept,
         "Look answered a JSON object; " + std::to_string(Carried) + " of " +
             std::to_string(P.Exchanges().size()) + " answers carried the view");
}

void TryHands(TProbe& P, const char* Name) {
  auto C = P.Context(0);
  v1::HandRequest Request;
  Request.set_session(P.Session());
  Request.set_action("block:");
  Request.set_argument("no block type");
  v1::HandReply Reply;
  const Status S = P.Stub().Hand(C.get(), Request, &Reply);
  if (S.error_code() == StatusCode::UNIMPLEMENTED) {
    P.Find(Name, TVerdict::NotOffered, "Hand answered UNIMPLEMENTED: the driver has no hands");
    return;
  }
  P.Find(Name, S.error_code() == StatusCode::INVALID_ARGUMENT ? TVerdict::Kept : TVerdict::Broken,
         "Hand \"block:\" \"no block type\" got " + StatusText(S));
}

// Runs Command (a program and its arguments, without a shell) and returns how
// it ended: empty when it exited with 0.
std::string RunProgram(const std::vector<std::string>& Command) {
  std::vector<char*> Argv;
  for (const auto& Arg : Command) {
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  }
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child < 0) {
    return "it could not be started";
  }
  if (Child == 0) {
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0) {
    return {};
  }
  return WIFEXITED(Status) ? "it exited with status " + std::to_string(WEXITSTATUS(Status))
                           : "it was ended by signal " + std::to_string(WTERMSIG(Status));
}

void TryRestart(TProbe& P, const char* Name) {
  if (P.Driver().Restart.empty()) {
    P.Find(Name, TVerdict::NotTried, "no restart command given (after --)");
    return;
  }
  const auto Slow = P.Slow();
  v1::Started Started;
  const bool Under = !Slow.empty() && P.Start(*Slow.front(), Started).ok() && !Started.has_raised();
  if (const std::string Failed = RunProgram(P.Driver().Restart); !Failed.empty()) {
    P.Find(Name, TVerdict::NotTried, "the restart command failed: " + Failed);
    return;
  }
  // The old session must be unknown once the driver is back.
  const auto Until = std::chrono::steady_clock::now() + BackWithin;
  v1::CommandReply Reply;
  Status S;
  do {
    std::this_thread::sleep_for(100ms);
    S = Under ? P.Wait(Started.id(), 0, Reply)
              : P.Call({"", {}, 0, false, 0}, Reply);  // any request of the session
  } while (S.error_code() == StatusCode::UNAVAILABLE && std::chrono::steady_clock::now() < Until);
  std::string Seen = (Under ? "a Wait for " + Slow.front()->Command + " started before it got "
                            : "a request of the old session got ") +
                     StatusText(S);
  try {
    P.TakeSeat();
  } catch (const ENotReached& E) {
    P.Find(Name, TVerdict::Broken, Seen + "; connecting again failed: " + E.what());
    return;
  }
  P.Find(Name, S.error_code() == StatusCode::NOT_FOUND ? TVerdict::Kept : TVerdict::Broken,
         Seen + "; connecting again worked");
}

// Leaves the instrument as a reset would, whatever the promises before started.
void BringToRest(TProbe& P) {
  for (const auto& Rest : RestCommands(P)) {
    Replay(P, Rest);
  }
}

void TryLostSeat(TProbe& P, const char* Name) {
  BringToRest(P);
  P.LeaveSeat();
  const auto Until = std::chrono::steady_clock::now() + ConnectWithin;
  v1::ConnectReply Reply;
  Status S;
  do {
    std::this_thread::sleep_for(100ms);
    Reply.Clear();
    S = P.Connect(P.Driver().Token, P.Driver().Client, Reply);
  } while (S.error_code() == StatusCode::FAILED_PRECONDITION &&
           std::chrono::steady_clock::now() < Until);
  if (!S.ok()) {
    P.Find(Name, TVerdict::Broken, "connecting after the seat ended got " + StatusText(S));
    return;
  }
  // Held, then let go at once: the driver rests the instrument again, as it should.
  try {
    const wire::TSeatHold Held(P.Stub(), P.Driver().Token, Reply.session());
  } catch (const ERemoteError& E) {
    P.Find(Name, TVerdict::Broken, std::string("holding the seat again failed: ") + E.what());
    return;
  }
  P.Find(Name, Reply.notice().empty() ? TVerdict::Broken : TVerdict::Kept,
         Reply.notice().empty() ? "the next ConnectReply.notice was empty"
                                : "the next notice: " + Quote(Reply.notice()));
}

struct TPromise {
  TPromiseText Text;
  void (*Try)(TProbe&, const char* Name);
};

// The promises a driver makes by the contract, in the order they are tried.
const std::vector<TPromise>& PromiseTable() {
  static const std::vector<TPromise> Table = {
      {{"the token", "Connect with a wrong token, and with none", "both refused UNAUTHENTICATED"},
       &TryToken},
      {{"one driver at a time", "a second client's Connect while this one drives",
        "refused FAILED_PRECONDITION, naming this driver"},
       &TrySeat},
      {{"the commands",
        "each offered command as the checks send it, in their order, then a reset's steps",
        "the contract's message, its fields of their kind and in the stated ranges; "
        "a line each"},
       &TryCommands},
      {{"the error flag", "the answers of the commands",
        "a reply marked values_with_error_flag carries its values with the flag"},
       &TryErrorFlag},
      {{"time-outs", "a Wait of 0 s for the checks' slowest brief started command under way",
        "Raised TIMED_OUT within 2 s"},
       &TryTimeOut},
      {{"cancellation", "a Wait for it that the client cancels",
        "the wait ends, and the next Wait gets the answer"},
       &TryCancel},
      {{"start and wait", "the quickest started command: Wait until it answers, then again",
        "its answer once; the second Wait Raised REFUSED"},
       &TryStartAndWait},
      {{"the view", "Look, and the look every answer carried", "each empty or a JSON object"},
       &TryView},
      {{"hands", "Hand \"block:\" with an argument it does not take",
        "INVALID_ARGUMENT; UNIMPLEMENTED is not offered"},
       &TryHands},
      {{"a restart mid-command", "the restart command run while a started command is under way",
        "the old session unknown (NOT_FOUND), and connecting again works"},
       &TryRestart},
      {{"rest when a seat ends", "a reset's steps, this client's hold closed, Connect again",
        "the next ConnectReply.notice says what was done"},
       &TryLostSeat},
  };
  return Table;
}

}  // namespace

const char* VerdictName(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Kept:
      return "kept";
    case TVerdict::Broken:
      return "broken";
    case TVerdict::NotOffered:
      return "not offered";
    default:
      return "not tried";
  }
}

bool TConformance::Kept() const {
  return std::none_of(Findings.begin(), Findings.end(),
                      [](const TFinding& F) { return F.Verdict == TVerdict::Broken; });
}

std::vector<TPromiseText> Promises() {
  std::vector<TPromiseText> Out;
  for (const auto& Row : PromiseTable()) {
    Out.push_back(Row.Text);
  }
  return Out;
}

bool SendsWhenChecksDo(const std::string& Command) {
  return !ChangesWhatItKeeps(Command);
}

std::string CommandPromise(const std::string& Command) {
  return Command;
}

TConformance Verify(const TDriver& Driver, const TChecksSend& Sent) {
  TProbe Probe(Driver, Sent);
  for (const auto& Row : PromiseTable()) {
    Row.Try(Probe, Row.Text.Name);
  }
  TConformance Out;
  Out.Description = Probe.First().description();
  Out.Offers.assign(Probe.First().offers().begin(), Probe.First().offers().end());
  Out.Findings = std::move(Probe.Findings());
  for (const auto& [Check, Commands] : Sent.CommandsOf) {
    std::vector<std::string> Missing;
    std::copy_if(Commands.begin(), Commands.end(), std::back_inserter(Missing),
                 [&](const std::string& C) { return !Probe.Offered(C); });
    if (Missing.empty()) {
      Out.ChecksAllowed.push_back(Check);
    } else {
      Out.ChecksNotAllowed[Check] = std::move(Missing);
    }
  }
  return Out;
}

}  // namespace solvane::conformance
