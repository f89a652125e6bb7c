#include "link/RemoteInstrument.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "instrument.grpc.pb.h"
#include "link/AccessToken.h"
#include "link/Address.h"
#include "link/ConnectionGate.h"
#include "link/SeatHold.h"
#include "link/Wire.h"
#include "platform/instrument/AsyncAnswers.h"

namespace solvane {

namespace {

namespace v1 = wire::v1;
using namespace std::chrono_literals;
using grpc::ClientContext;
using grpc::Status;
using grpc::StatusCode;
using TDeadline = std::chrono::system_clock::time_point;
using TSteady = std::chrono::steady_clock;

// Connecting, and the engineer's hands and look, give up after this.
constexpr auto ConnectWithin = 5s;
// Real time beyond a command's own time-out that the client waits, so that the
// instrument's time-out, with its own text, normally comes first.
constexpr double DeadlineMarginSeconds = 2.0;
// How soon a request the instrument refused while shutting down is sent again.
constexpr auto ShutdownRetryPause = 50ms;
// How often Look asks while every view it gets may be older than one that came
// meanwhile.
constexpr int LookAsks = 3;

// Reconnecting after the instrument went away is tried soon and often.
grpc::ChannelArguments ChannelArguments() {
  grpc::ChannelArguments Args;
  Args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
  Args.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 100);
  Args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
  // A server gone silent (a cable pulled) fails the command under way within
  // 15 s rather than at its deadline.
  Args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
  Args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
  Args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  Args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);  // an idle Hold too
  // A command is sent once: resending one that moves or heats is the caller's decision.
  Args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  return Args;
}

// A request a server refused, or cancelled before any handler took it, while it
// shut down: the instrument did not act on it. (This client cancels only through
// the job's stop, which is looked at first.)
bool NotTakenByAServerGoingAway(const Status& S) {
  return (S.error_code() == StatusCode::UNAVAILABLE && S.error_message() == wire::ShuttingDown) ||
         S.error_code() == StatusCode::CANCELLED;
}

ERemoteError NotAnInstrumentUrl(const std::string& Url) {
  return ERemoteError("the instrument URL " + Url + " is neither grpc://HOST:PORT nor unix:PATH");
}

}  // namespace

std::string InstrumentTarget(const std::string& Url) {
  if (wire::IsLocalSocket(Url)) {
    if (Url.size() == wire::UnixScheme.size()) {
      throw NotAnInstrumentUrl(Url);
    }
    return Url;
  }
  std::string Target = Url;
  if (Target.starts_with(wire::UrlScheme)) {
    Target.erase(0, wire::UrlScheme.size());
  } else if (Target.find("://") != std::string::npos) {
    throw NotAnInstrumentUrl(Url);
  }
  if (Target.find('@') != std::string::npos) {
    // Credentials never travel in the URL, which is shown and recorded.
    throw ERemoteError(
        "the instrument URL must not carry credentials; give the access token "
        "on its own");
  }
  const auto Colon = Target.rfind(':');
  if (Colon == std::string::npos || Colon == 0 || Colon + 1 == Target.size()) {
    throw NotAnInstrumentUrl(Url);
  }
  return Target;
}

namespace {

// A command started on the instrument, until its answer is collected.
struct TStarted {
  std::string Command;
  std::string Session;  // an instrument restarted since then has lost its answer
};

// What the instrument showed last (empty: nothing worth showing), and when the
// latest view arrived.
struct TKeptLook {
  std::string Json;
  TSteady::time_point At;
};

struct TSession {
  std::string Id;
  double TimeScale = 1;
  std::string Description;
  std::string Notice;
  std::vector<std::string> Offers;  // sorted; empty: every command of the contract
  std::unique_ptr<wire::TSeatHold> Hold;
};

}  // namespace

class TRemoteInstrument::TImpl {
 public:
  TImpl(std::string Url, TRemoteOptions Options);

  TLinkReply Call(const TLinkRequest& Request);
  int CallAsync(const TLinkRequest& Request);
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop);
  void Hand(const std::string& Action, const std::string& Argument);
  // The view kept while it is fresh, else asked for.
  std::string Look();

  double TimeScale() const { return FSession.TimeScale; }
  double TakeDelay();
  const std::string& Url() const { return FUrl; }
  const std::string& Description() const { return FSession.Description; }
  const std::string& Notice() const { return FSession.Notice; }
  const std::vector<std::string>& Offers() const { return FSession.Offers; }

 private:
  using TRpc = std::function<Status(ClientContext&, const std::string& Session)>;
  enum class TOnLostSession { ConnectAgain, Fail };

  // Connect and Hold; throws ERemoteError saying why not.
  TSession Open() const;
  ERemoteError ConnectError(const Status& S) const;
  ERemoteError NotReached(const std::string& Otherwise) const;
  // Takes a new session in place of Lost, unless another thread already did.
  void ConnectAgain(const std::string& Lost);
  std::string SessionId() const;
  TDeadline DeadlineAfter(int TimeOut) const;
  // Runs an RPC of the session; a stop cancels it (EJobAborted). A session the
  // instrument no longer knows is taken anew and the RPC sent once more. SentAt:
  // when the RPC that answered was sent.
  Status Send(const std::string& What, std::stop_token Stop, TDeadline Deadline,
              TOnLostSession OnLost, TSteady::time_point& SentAt, const TRpc& Rpc);
  ECommandError LinkFailure(const std::string& Command, int TimeOut, const Status& S) const;
  TLinkReply Outcome(const std::string& Command, const v1::CommandReply& Reply) const;
  // Throws ECommandError before anything is sent, for a command the instrument
  // does not offer.
  v1::CommandRequest RequestOf(const TLinkRequest& Request) const;
  ECommandError AnswerLost(const std::string& Command) const;
  void RememberStarted(int Id, const std::string& Command, const std::string& Session);
  TStarted StartedCommand(int Id) const;
  // The instrument's view now, as its Look answers.
  std::string AskLook(TSteady::time_point& SentAt);
  // Keeps the view an answer carried, if any, to a request sent at SentAt. A view
  // is known to be the latest only when its request was sent after every view so
  // far arrived; of answers under way at once, either view may be the later, so
  // none is kept and the next look asks. Returns whether it kept the view.
  bool Keep(const std::string& Look, TSteady::time_point SentAt);
  // Notes how much of an answered command's round trip the instrument did not
  // account for.
  void NoteDelay(const v1::CommandReply& Reply, TSteady::time_point SentAt);

  std::string FUrl;
  TRemoteOptions FOptions;
  std::shared_ptr<grpc::Channel> FChannel;
  std::unique_ptr<v1::Instrument::Stub> FStub;
  mutable std::mutex FMutex;
  std::mutex FReconnect;
  TSession FSession;
  std::map<int, TStarted> FStarted;  // by id, as many as the instrument keeps
  TKeptLook FLook;
  double FDelay = 0;  // the most since TakeDelay, in ms of instrument time
};

TRemoteInstrument::TImpl::TImpl(std::string Url, TRemoteOptions Options)
    : FUrl(std::move(Url)), FOptions(std::move(Options)) {
  FChannel = grpc::CreateCustomChannel(InstrumentTarget(FUrl), grpc::InsecureChannelCredentials(),
                                       ChannelArguments());
  FStub = v1::Instrument::NewStub(FChannel);
  FSession = Open();
}

TSession TRemoteInstrument::TImpl::Open() const {
  ClientContext Context;
  Context.AddMetadata(TokenMetadata, BearerOf(FOptions.Token));
  Context.set_deadline(std::chrono::system_clock::now() + ConnectWithin);
  // A first connection attempt that fails is tried again until the deadline.
  Context.set_wait_for_ready(true);
  v1::ConnectRequest Request;
  Request.set_client(FOptions.ClientName);
  Request.set_time_scale(FOptions.TimeScale);
  v1::ConnectReply Reply;
  if (const Status S = FStub->Connect(&Context, Request, &Reply); !S.ok()) {
    throw ConnectError(S);
  }
  TSession Out;
  Out.Id = Reply.session();
  Out.TimeScale = Reply.time_scale() > 0 ? Reply.time_scale() : 1.0;
  Out.Description = Reply.description();
  Out.Notice = Reply.notice();
  Out.Offers.assign(Reply.offers().begin(), Reply.offers().end());
  std::sort(Out.Offers.begin(), Out.Offers.end());
  Out.Hold = std::make_unique<wire::TSeatHold>(*FStub, FOptions.Token, Out.Id);
  return Out;
}

// No connection was served: the server's own reason when it refused one, else
// what the link said (Otherwise).
ERemoteError TRemoteInstrument::TImpl::NotReached(const std::string& Otherwise) const {
  const std::string Why = WhyNotAdmitted(InstrumentTarget(FUrl));
  if (Why.rfind(RefusalPrefix, 0) == 0) {
    return ERemoteError("the instrument server at " + FUrl +
                        " refused the connection: " + Why.substr(std::strlen(RefusalPrefix)));
  }
  return ERemoteError("no instrument answers at " + FUrl + (Why.empty() ? Otherwise : ": " + Why));
}

ERemoteError TRemoteInstrument::TImpl::ConnectError(const Status& S) const {
  const std::string At = "the instrument at " + FUrl;
  switch (S.error_code()) {
    case StatusCode::UNAVAILABLE:
      return NotReached(" (" + S.error_message() + ")");
    case StatusCode::DEADLINE_EXCEEDED:
      if (FChannel->GetState(false) != GRPC_CHANNEL_READY) {
        return NotReached(": nothing listens there, or it cannot be reached");
      }
      return ERemoteError(At + " did not answer within " + std::to_string(ConnectWithin.count()) +
                          " s");
    case StatusCode::UNAUTHENTICATED:
      return ERemoteError(At + " refused the access token" +
                          (FOptions.TokenFrom.empty() ? "" : " in " + FOptions.TokenFrom));
    case StatusCode::FAILED_PRECONDITION:
    case StatusCode::INVALID_ARGUMENT:
      return ERemoteError(At + " refused this client: " + S.error_message());
    default:
      return ERemoteError("connecting to " + At + " failed: " + S.error_message());
  }
}

void TRemoteInstrument::TImpl::ConnectAgain(const std::string& Lost) {
  std::lock_guard Once(FReconnect);
  if (SessionId() != Lost) {
    return;  // another command took the new session meanwhile
  }
  TSession Fresh;
  try {
    Fresh = Open();
  } catch (const ERemoteError& E) {
    throw ECommandError("the instrument at " + FUrl +
                        " lost this client's session, and connecting again failed: " + E.what());
  }
  std::unique_ptr<wire::TSeatHold> Old;
  std::lock_guard G(FMutex);
  Old = std::move(FSession.Hold);
  FSession.Id = Fresh.Id;
  FSession.Hold = std::move(Fresh.Hold);
}

std::string TRemoteInstrument::TImpl::SessionId() const {
  std::lock_guard G(FMutex);
  return FSession.Id;
}

TDeadline TRemoteInstrument::TImpl::DeadlineAfter(int TimeOut) const {
  const double Seconds = std::max(TimeOut, 0) / TimeScale() + DeadlineMarginSeconds;
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::duration<double>(Seconds));
}

Status TRemoteInstrument::TImpl::Send(const std::string& What, std::stop_token Stop,
                                      TDeadline Deadline, TOnLostSession OnLost,
                                      TSteady::time_point& SentAt, const TRpc& Rpc) {
  for (int Attempt = 0;;) {
    if (Stop.stop_requested()) {
      throw EJobAborted();
    }
    const std::string Session = SessionId();
    ClientContext Context;
    Context.AddMetadata(TokenMetadata, BearerOf(FOptions.Token));
    Context.set_deadline(Deadline);
    // A command sent while the instrument is away reaches it once it is back.
    Context.set_wait_for_ready(true);
    Status S;
    {
      const std::stop_callback Cancel(Stop, [&Context] { Context.TryCancel(); });
      SentAt = TSteady::now();
      S = Rpc(Context, Session);
    }
    if (Stop.stop_requested()) {
      throw EJobAborted();
    }
    if (NotTakenByAServerGoingAway(S)) {
      // The request waits for the instrument to come back as any request sent
      // while it is away does.
      std::this_thread::sleep_for(ShutdownRetryPause);
      continue;
    }
    if (S.error_code() != StatusCode::NOT_FOUND || Attempt++ > 0) {
      return S;
    }
    if (OnLost == TOnLostSession::Fail) {
      ConnectAgain(Session);
      throw AnswerLost(What);
    }
    ConnectAgain(Session);
  }
}

ECommandError TRemoteInstrument::TImpl::AnswerLost(const std::string& Command) const {
  return ECommandError("the instrument at " + FUrl + " was restarted while \"" + Command +
                       "\" was under way; its answer is lost");
}

ECommandError TRemoteInstrument::TImpl::LinkFailure(const std::string& Command, int TimeOut,
                                                    const Status& S) const {
  if (S.error_code() == StatusCode::DEADLINE_EXCEEDED &&
      FChannel->GetState(false) != GRPC_CHANNEL_READY) {
    return ECommandError("the link to the instrument at " + FUrl + " failed during \"" + Command +
                         "\": the instrument could not be reached within " +
                         std::to_string(TimeOut) + " s");
  }
  if (S.error_code() == StatusCode::DEADLINE_EXCEEDED) {
    return ECommandTimeOut("command \"" + Command + "\" got no answer within " +
                           std::to_string(TimeOut) + " s");
  }
  if (S.error_code() == StatusCode::UNAUTHENTICATED) {
    return ECommandError("the instrument at " + FUrl + " refused the access token");
  }
  return ECommandError("the link to the instrument at " + FUrl + " failed during \"" + Command +
                       "\": " + S.error_message());
}

TLinkReply TRemoteInstrument::TImpl::Outcome(const std::string& Command,
                                             const v1::CommandReply& Reply) const {
  if (Reply.has_raised()) {
    if (Reply.raised().kind() == v1::Raised::TIMED_OUT) {
      throw ECommandTimeOut(Reply.raised().message());
    }
    throw ECommandError(Reply.raised().message());
  }
  if (!Reply.has_answer()) {
    throw ECommandError("the instrument at " + FUrl + " answered \"" + Command + "\" with nothing");
  }
  return wire::LinkReplyOf(Command, Reply.answer());
}

v1::CommandRequest TRemoteInstrument::TImpl::RequestOf(const TLinkRequest& Request) const {
  if (!wire::Offered(FSession.Offers, Request.Command)) {
    throw ECommandError("the instrument at " + FUrl + " does not offer \"" + Request.Command +
                        "\": it answers only part of the instrument contract");
  }
  v1::CommandRequest Out;
  Out.set_command(Request.Command);
  for (const auto& Arg : Request.Args) {
    wire::PutValue(Arg, *Out.add_args());
  }
  Out.set_time_out(Request.TimeOut);
  return Out;
}

TLinkReply TRemoteInstrument::TImpl::Call(const TLinkRequest& Request) {
  v1::CommandRequest Sent = RequestOf(Request);
  v1::CommandReply Reply;
  TSteady::time_point SentAt;
  const Status S = Send(Request.Command, Request.Stop, DeadlineAfter(Request.TimeOut),
                        TOnLostSession::ConnectAgain, SentAt,
                        [&](ClientContext& Context, const std::string& Session) {
                          Sent.set_session(Session);
                          return FStub->Call(&Context, Sent, &Reply);
                        });
  if (!S.ok()) {
    throw LinkFailure(Request.Command, Request.TimeOut, S);
  }
  Keep(Reply.look(), SentAt);
  NoteDelay(Reply, SentAt);
  return Outcome(Request.Command, Reply);
}

void TRemoteInstrument::TImpl::NoteDelay(const v1::CommandReply& Reply,
                                         TSteady::time_point SentAt) {
  if (!Reply.has_instrument_ms()) {
    return;
  }
  const std::chrono::duration<double, std::milli> RoundTrip = TSteady::now() - SentAt;
  const double Delay = RoundTrip.count() * TimeScale() - Reply.instrument_ms();
  std::lock_guard G(FMutex);
  FDelay = std::max(FDelay, Delay);
}

double TRemoteInstrument::TImpl::TakeDelay() {
  std::lock_guard G(FMutex);
  return std::exchange(FDelay, 0.0);
}

int TRemoteInstrument::TImpl::CallAsync(const TLinkRequest& Request) {
  v1::CommandRequest Sent = RequestOf(Request);
  v1::Started Reply;
  TSteady::time_point SentAt;
  const Status S = Send(Request.Command, Request.Stop, DeadlineAfter(Request.TimeOut),
                        TOnLostSession::ConnectAgain, SentAt,
                        [&](ClientContext& Context, const std::string& Session) {
                          Sent.set_session(Session);
                          return FStub->Start(&Context, Sent, &Reply);
                        });
  if (!S.ok()) {
    throw LinkFailure(Request.Command, Request.TimeOut, S);
  }
  Keep(Reply.look(), SentAt);
  if (Reply.has_raised()) {
    v1::CommandReply Raised;
    *Raised.mutable_raised() = Reply.raised();
    Outcome(Request.Command, Raised);
  }
  RememberStarted(Reply.id(), Request.Command, Sent.session());
  return Reply.id();
}

TLinkReply TRemoteInstrument::TImpl::WaitForResponse(int Id, int TimeOut, std::stop_token Stop) {
  const auto [Command, StartedIn] = StartedCommand(Id);
  if (!StartedIn.empty() && StartedIn != SessionId()) {
    throw AnswerLost(Command);  // another command met the restarted instrument first
  }
  v1::WaitRequest Sent;
  Sent.set_id(Id);
  Sent.set_time_out(TimeOut);
  v1::CommandReply Reply;
  TSteady::time_point SentAt;
  const Status S = Send(Command, std::move(Stop), DeadlineAfter(TimeOut), TOnLostSession::Fail,
                        SentAt, [&](ClientContext& Context, const std::string& Session) {
                          Sent.set_session(Session);
                          return FStub->Wait(&Context, Sent, &Reply);
                        });
  if (!S.ok()) {
    throw LinkFailure(Command, TimeOut, S);
  }
  Keep(Reply.look(), SentAt);
  TLinkReply Answered = Outcome(Command, Reply);
  std::lock_guard G(FMutex);
  FStarted.erase(Id);
  return Answered;
}

void TRemoteInstrument::TImpl::RememberStarted(int Id, const std::string& Command,
                                               const std::string& Session) {
  std::lock_guard G(FMutex);
  FStarted[Id] = {Command, Session};
  while (FStarted.size() > TAsyncAnswers::Capacity) {
    FStarted.erase(FStarted.begin());
  }
}

TStarted TRemoteInstrument::TImpl::StartedCommand(int Id) const {
  std::lock_guard G(FMutex);
  const auto It = FStarted.find(Id);
  return It == FStarted.end() ? TStarted{"command " + std::to_string(Id), {}} : It->second;
}

bool TRemoteInstrument::TImpl::Keep(const std::string& Look, TSteady::time_point SentAt) {
  if (Look.empty()) {
    return false;
  }
  std::lock_guard G(FMutex);
  const bool Latest = SentAt >= FLook.At;
  FLook = {Latest ? Look : std::string(), TSteady::now()};
  return Latest;
}

void TRemoteInstrument::TImpl::Hand(const std::string& Action, const std::string& Argument) {
  v1::HandRequest Sent;
  Sent.set_action(Action);
  Sent.set_argument(Argument);
  v1::HandReply Reply;
  TSteady::time_point SentAt;
  const Status S = Send(Action, {}, std::chrono::system_clock::now() + ConnectWithin,
                        TOnLostSession::ConnectAgain, SentAt,
                        [&](ClientContext& Context, const std::string& Session) {
                          Sent.set_session(Session);
                          return FStub->Hand(&Context, Sent, &Reply);
                        });
  if (S.error_code() == StatusCode::INVALID_ARGUMENT) {
    throw std::invalid_argument(S.error_message());
  }
  if (S.error_code() == StatusCode::UNIMPLEMENTED ||
      S.error_code() == StatusCode::FAILED_PRECONDITION) {
    throw ECommandError(S.error_message());
  }
  if (!S.ok()) {
    throw LinkFailure(Action, static_cast<int>(ConnectWithin.count()), S);
  }
  Keep(Reply.look(), SentAt);
}

std::string TRemoteInstrument::TImpl::Look() {
  {
    std::lock_guard G(FMutex);
    if (!FLook.Json.empty() && TSteady::now() - FLook.At < FOptions.LookFreshFor) {
      return FLook.Json;
    }
  }
  std::string Json;
  for (int Asked = 0; Asked < LookAsks; ++Asked) {
    TSteady::time_point SentAt;
    Json = AskLook(SentAt);
    if (Json.empty() || Keep(Json, SentAt)) {
      break;
    }
  }
  return Json;
}

std::string TRemoteInstrument::TImpl::AskLook(TSteady::time_point& SentAt) {
  v1::LookRequest Sent;
  v1::LookReply Reply;
  const Status S = Send("look", {}, std::chrono::system_clock::now() + ConnectWithin,
                        TOnLostSession::ConnectAgain, SentAt,
                        [&](ClientContext& Context, const std::string& Session) {
                          Sent.set_session(Session);
                          // A look shows what is there now: an instrument that is away is
                          // said so at once rather than waited for.
                          Context.set_wait_for_ready(false);
                          return FStub->Look(&Context, Sent, &Reply);
                        });
  if (!S.ok()) {
    throw LinkFailure("look", static_cast<int>(ConnectWithin.count()), S);
  }
  return Reply.json();
}

std::unique_ptr<TRemoteInstrument> TRemoteInstrument::Connect(const std::string& Url,
                                                              TRemoteOptions Options) {
  return std::make_unique<TRemoteInstrument>(TPass{},
                                             std::make_unique<TImpl>(Url, std::move(Options)));
}

TRemoteInstrument::TRemoteInstrument(TPass, std::unique_ptr<TImpl> Impl) : FImpl(std::move(Impl)) {}

TRemoteInstrument::~TRemoteInstrument() = default;

TLinkReply TRemoteInstrument::Call(const TLinkRequest& Request) {
  return FImpl->Call(Request);
}

int TRemoteInstrument::CallAsync(const TLinkRequest& Request) {
  return FImpl->CallAsync(Request);
}

TLinkReply TRemoteInstrument::WaitForResponse(int Id, int TimeOut, std::stop_token Stop) {
  return FImpl->WaitForResponse(Id, TimeOut, std::move(Stop));
}

double TRemoteInstrument::TimeScale() const {
  return FImpl->TimeScale();
}

double TRemoteInstrument::TakeDelay() {
  return FImpl->TakeDelay();
}

const std::string& TRemoteInstrument::Url() const {
  return FImpl->Url();
}

const std::string& TRemoteInstrument::Description() const {
  return FImpl->Description();
}

const std::string& TRemoteInstrument::Notice() const {
  return FImpl->Notice();
}

const std::vector<std::string>& TRemoteInstrument::Offers() const {
  return FImpl->Offers();
}

void TRemoteInstrument::Hand(const std::string& Token, const std::string& Argument) {
  FImpl->Hand(Token, Argument);
}

std::string TRemoteInstrument::Look() {
  return FImpl->Look();
}

}  // namespace solvane
