#include "link/InstrumentServer.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/server_posix.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "instrument.grpc.pb.h"
#include "link/AccessToken.h"
#include "link/ConnectionGate.h"
#include "link/ServedCalls.h"
#include "link/ServingThreads.h"
#include "link/Wire.h"
#include "platform/instrument/AsyncAnswers.h"

namespace solvane {

namespace {

namespace v1 = wire::v1;

// Offers: sorted; empty: every command of the contract.
void RequireOffered(const std::string& Command, const std::vector<std::string>& Offers) {
  if (wire::ReplyMessageOf(Command) == nullptr) {
    throw ECommandError("the instrument contract has no command \"" + Command + "\"");
  }
  if (!wire::Offered(Offers, Command)) {
    throw ECommandError("this instrument does not offer \"" + Command + "\"");
  }
}
using namespace std::chrono_literals;
using grpc::ServerContext;
using grpc::Status;
using grpc::StatusCode;

// How often the seat's watch looks for a session that never opened its hold.
constexpr auto HoldBeat = 100ms;
// A session whose Hold is not opened within this is given up.
constexpr auto UnheldGrace = 5s;
// How long a Connect waits for a seat that may be on its way to being free (its
// client has just gone, and its hold sees so within a beat).
constexpr auto SeatFreeWithin = 2s;
// How often each side of a connection checks that the other is still there,
// and how long it waits for the answer.
constexpr int KeepAliveMs = 10000;
constexpr int KeepAliveTimeOutMs = 5000;
constexpr int IdleConnectionMs = 60000;
// The largest message a client sends: a command with its few arguments, a hand
// action's text. No request of the contract comes near it; a larger one is
// refused before any handler sees it or its token is looked at.
constexpr int MaxRequestBytes = 64 * 1024;
// What the connections may hold in all. The library reads a message whole
// before it looks at its length, so a flood of large ones would take what it
// sends; past this, streams and connections are ended to free their memory.
// A driving client holds a few KiB.
constexpr std::size_t ConnectionMemoryBytes = 4 * 1024 * 1024;
// How long shutting down waits for handlers before it cancels them.
constexpr auto ShutdownGrace = 2s;

std::string UtcText(std::chrono::system_clock::time_point T) {
  const std::time_t Time = std::chrono::system_clock::to_time_t(T);
  std::tm Utc{};
  gmtime_r(&Time, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S UTC", &Utc);
  return Text;
}

std::string ScaleText(double Scale) {
  std::ostringstream Out;
  Out << Scale;
  return Out.str();
}

// Commands that held their thread a whole beat of the serving threads' watch
// when they last ran: their next run hands polling to another thread first, so
// that nothing waits behind them. One that runs quick again is forgotten, so a
// run slowed once by a busy machine does not cost every run after it.
class TSlowCommands {
 public:
  bool Known(const std::string& Key) const {
    std::lock_guard G(FMutex);
    return FSlow.contains(Key);
  }
  void Note(const std::string& Key, std::chrono::steady_clock::duration Took) {
    std::lock_guard G(FMutex);
    if (Took >= TServingThreads::Beat) {
      FSlow.insert(Key);
    } else {
      FSlow.erase(Key);
    }
  }

 private:
  mutable std::mutex FMutex;
  std::set<std::string> FSlow;
};

// Who holds the driver's seat.
struct TSeat {
  std::string Session;  // empty: free
  std::string Driver;
  std::chrono::system_clock::time_point Since;
  std::chrono::steady_clock::time_point ConnectedAt;
  bool Held = false;
};

}  // namespace

class TInstrumentServer::TImpl final {
 public:
  TImpl(TServedInstrument Instrument, TInstrumentServerOptions Options);

  std::string Address() const { return FAddress; }
  std::string Driver() const {
    std::lock_guard G(FMutex);
    return FSeat.Driver;
  }
  void AwaitShutdown() {
    std::unique_lock L(FMutex);
    FDoneCv.wait(L, [this] { return FDone; });
  }
  void Shutdown();

 private:
  class THoldCall;
  template <class TRequest, class TReply>
  using TKind = typename TUnaryCall<TRequest, TReply>::TKind;
  // A kind of unary call: the service's Ask for it, answered by Handle.
  template <class TRequest, class TReply, class TAsker>
  TKind<TRequest, TReply> KindOf(
      void (TAsker::*Ask)(ServerContext*, TRequest*, grpc::ServerAsyncResponseWriter<TReply>*,
                          grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*),
      Status (TImpl::*Handle)(ServerContext&, const TRequest&, TReply&, std::stop_token));

  Status Connect(ServerContext& Context, const v1::ConnectRequest& Request, v1::ConnectReply& Reply,
                 std::stop_token);
  Status Call(ServerContext& Context, const v1::CommandRequest& Request, v1::CommandReply& Reply,
              std::stop_token Stop);
  Status Start(ServerContext& Context, const v1::CommandRequest& Request, v1::Started& Reply,
               std::stop_token Stop);
  Status Wait(ServerContext& Context, const v1::WaitRequest& Request, v1::CommandReply& Reply,
              std::stop_token Stop);
  Status Hand(ServerContext& Context, const v1::HandRequest& Request, v1::HandReply& Reply,
              std::stop_token);
  Status Look(ServerContext& Context, const v1::LookRequest& Request, v1::LookReply& Reply,
              std::stop_token);
  // A hold asked for: OK when it now holds the seat of its session.
  Status OpenHold(const ServerContext& Context, THoldCall& Hold);
  // A hold's stream is over, from either side.
  void HoldOver(const THoldCall& Hold);
  // Stops the server, waits for its calls under way and for its threads.
  void StopServing();

  // OK when the request carries the token and the session that holds the seat.
  Status Admit(const ServerContext& Context, const std::string* Session) const;
  Status SeatTaken() const;
  // Whether the seat's session never opened its hold and its grace is over.
  bool Unheld() const;
  // Ends the seat of a client that is gone (L holds FMutex), brings the
  // instrument to rest and keeps what happened for the next client.
  void GiveUp(std::unique_lock<std::mutex>& L, const std::string& Why);
  // Gives up a session that never opens its hold, even when it sends nothing more.
  void WatchUnheld(std::stop_token Stop);
  TLinkRequest LinkRequestOf(const v1::CommandRequest& Request, std::stop_token Stop) const;
  // Runs a command on the served link: a raised error goes into Raised; a wait
  // ended by the client or by shutting down is a status of the link. Key names
  // the way it runs (the call and its command), for knowing it slow next time.
  template <class TRun>
  Status Answer(const std::string& Key, const std::string& Command, TRun&& Run, v1::Raised& Raised);
  void RememberStarted(int Id, const std::string& Command);
  std::string StartedCommand(int Id) const;
  // What the instrument shows now, for an answer to carry; empty when it shows
  // nothing or cannot say (the client then asks with Look).
  std::string LookNow() const;

  TServedInstrument FInstrument;
  std::function<void(const std::string&)> FLog;
  std::string FToken;
  std::string FAddress;
  mutable std::mutex FMutex;
  std::condition_variable FSeatCv;
  std::condition_variable FDoneCv;
  TSeat FSeat;
  THoldCall* FHold = nullptr;           // the seat's hold, while its stream is open
  bool FResting = false;                // a seat ended: the instrument is being brought to rest
  std::string FNotice;                  // what happened since the last client, for the next one
  std::map<int, std::string> FStarted;  // id -> command, as many as the link keeps
  bool FStopping = false;
  bool FDone = false;
  TSlowCommands FSlow;
  std::jthread FSeatWatch;
  v1::Instrument::AsyncService FService;
  const TKind<v1::ConnectRequest, v1::ConnectReply> FConnects;
  const TKind<v1::CommandRequest, v1::CommandReply> FCalls;
  const TKind<v1::CommandRequest, v1::Started> FStarts;
  const TKind<v1::WaitRequest, v1::CommandReply> FWaits;
  const TKind<v1::HandRequest, v1::HandReply> FHands;
  const TKind<v1::LookRequest, v1::LookReply> FLooks;
  std::unique_ptr<grpc::Server> FServer;  // its calls use all of the above
  std::unique_ptr<grpc::ServerCompletionQueue> FQueue;
  TServedCalls FServed;
  std::unique_ptr<TServingThreads> FThreads;
  std::unique_ptr<TConnectionGate> FGate;  // last: it hands connections to the server
};

// The seat's hold: a stream that stays open for as long as its client drives.
// It says "held" once; the seat ends when the stream does, from either side.
class TInstrumentServer::TImpl::THoldCall final : public TServedCall {
 public:
  THoldCall(TServedCalls& Calls, TImpl& Server)
      : TServedCall(Calls), FServer(Server), FWriter(&FContext) {}

  // Awaits the next hold; each hold awaits the one after it.
  static void Await(TServedCalls& Calls, TImpl& Server) {
    THoldCall& Hold = Calls.Add<THoldCall>(Server);
    Server.FService.RequestHold(&Hold.FContext, &Hold.FRequest, &Hold.FWriter, Server.FQueue.get(),
                                Server.FQueue.get(), &Hold);
  }
  const std::string& Session() const { return FRequest.session(); }
  // Ends the stream from the server's side.
  void End() {
    std::lock_guard G(FMutex);
    FEndWanted = true;
    if (FStep == TStep::Holding) {
      Finish(Status::OK);
    }
  }
  void Proceed(bool Ok) override;

 private:
  enum class TStep { Asked, Writing, Holding, Finishing };
  void Over() override {
    FServer.HoldOver(*this);
    End();
  }
  // FMutex held.
  void Finish(const Status& Said) {
    FStep = TStep::Finishing;
    FWriter.Finish(Said, this);
  }

  TImpl& FServer;
  v1::HoldRequest FRequest;
  v1::HoldEvent FHeld;
  grpc::ServerAsyncWriter<v1::HoldEvent> FWriter;
  std::mutex FMutex;
  TStep FStep = TStep::Asked;
  bool FEndWanted = false;
};

void TInstrumentServer::TImpl::THoldCall::Proceed(bool Ok) {
  std::unique_lock L(FMutex);
  switch (FStep) {
    case TStep::Asked: {
      if (!Ok) {
        return;  // the queue shuts down: never a call, kept until all calls go
      }
      L.unlock();
      Begun();
      Await(FCalls, FServer);
      const Status Opened = FServer.OpenHold(FContext, *this);
      L.lock();
      if (!Opened.ok()) {
        Finish(Opened);
        return;
      }
      FStep = TStep::Writing;
      FHeld.set_state("held");
      FWriter.Write(FHeld, this);
      return;
    }
    case TStep::Writing:
      FStep = TStep::Holding;
      if (FEndWanted || !Ok) {
        Finish(Status::OK);
      }
      return;
    case TStep::Holding:
    case TStep::Finishing:
      break;
  }
  L.unlock();
  LastStepDone();
}

template <class TRequest, class TReply, class TAsker>
auto TInstrumentServer::TImpl::KindOf(
    void (TAsker::*Ask)(ServerContext*, TRequest*, grpc::ServerAsyncResponseWriter<TReply>*,
                        grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*),
    Status (TImpl::*Handle)(ServerContext&, const TRequest&, TReply&, std::stop_token))
    -> TKind<TRequest, TReply> {
  return {[this, Ask](ServerContext& Context, TRequest& Request,
                      grpc::ServerAsyncResponseWriter<TReply>& Writer, IQueueEvent& Tag) {
            (FService.*Ask)(&Context, &Request, &Writer, FQueue.get(), FQueue.get(), &Tag);
          },
          [this, Handle](ServerContext& Context, const TRequest& Request, TReply& Reply,
                         std::stop_token Stop) {
            return (this->*Handle)(Context, Request, Reply, std::move(Stop));
          }};
}

TInstrumentServer::TImpl::TImpl(TServedInstrument Instrument, TInstrumentServerOptions Options)
    : FInstrument(std::move(Instrument)),
      FLog(std::move(Options.Log)),
      FToken(std::move(Options.Token)),
      FConnects(KindOf(&v1::Instrument::AsyncService::RequestConnect, &TImpl::Connect)),
      FCalls(KindOf(&v1::Instrument::AsyncService::RequestCall, &TImpl::Call)),
      FStarts(KindOf(&v1::Instrument::AsyncService::RequestStart, &TImpl::Start)),
      FWaits(KindOf(&v1::Instrument::AsyncService::RequestWait, &TImpl::Wait)),
      FHands(KindOf(&v1::Instrument::AsyncService::RequestHand, &TImpl::Hand)),
      FLooks(KindOf(&v1::Instrument::AsyncService::RequestLook, &TImpl::Look)) {
  std::sort(FInstrument.Offers.begin(), FInstrument.Offers.end());
  if (FToken.empty()) {
    throw std::invalid_argument("the instrument server needs an access token");
  }
  grpc::ServerBuilder Builder;
  // A client whose network went silent (a cable pulled) is found gone within
  // KeepAliveMs + KeepAliveTimeOutMs, which frees the seat; its own pings are welcome.
  Builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, KeepAliveMs);
  Builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, KeepAliveTimeOutMs);
  Builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  Builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);  // an idle Hold too
  Builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS,
                             KeepAliveMs / 2);
  // A connection without a call for this long is closed; a driving client
  // always has its hold open.
  Builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, IdleConnectionMs);
  Builder.SetMaxReceiveMessageSize(MaxRequestBytes);
  grpc::ResourceQuota Quota("instrument server");
  Builder.SetResourceQuota(Quota.Resize(ConnectionMemoryBytes));
  Builder.RegisterService(&FService);
  FQueue = Builder.AddCompletionQueue();
  // The gate listens and accepts; the server serves what it admits.
  FServer = Builder.BuildAndStart();
  if (FServer == nullptr) {
    throw std::runtime_error("the instrument server cannot start");
  }
  TUnaryCall<v1::ConnectRequest, v1::ConnectReply>::Await(FServed, FConnects);
  THoldCall::Await(FServed, *this);
  TUnaryCall<v1::CommandRequest, v1::CommandReply>::Await(FServed, FCalls);
  TUnaryCall<v1::CommandRequest, v1::Started>::Await(FServed, FStarts);
  TUnaryCall<v1::WaitRequest, v1::CommandReply>::Await(FServed, FWaits);
  TUnaryCall<v1::HandRequest, v1::HandReply>::Await(FServed, FHands);
  TUnaryCall<v1::LookRequest, v1::LookReply>::Await(FServed, FLooks);
  FThreads = std::make_unique<TServingThreads>(*FQueue);
  try {
    FGate = std::make_unique<TConnectionGate>(
        Options.Address, TGateLimits{},
        [this](int Fd) { grpc::AddInsecureChannelFromFd(FServer.get(), Fd); }, FLog);
  } catch (...) {
    StopServing();  // else the threads would wait on the queue for good
    throw;
  }
  FAddress = FGate->Address();
  FSeatWatch = std::jthread([this](std::stop_token Stop) { WatchUnheld(std::move(Stop)); });
}

bool TInstrumentServer::TImpl::Unheld() const {
  return !FSeat.Session.empty() && !FSeat.Held &&
         std::chrono::steady_clock::now() - FSeat.ConnectedAt >= UnheldGrace;
}

void TInstrumentServer::TImpl::WatchUnheld(std::stop_token Stop) {
  std::unique_lock L(FMutex);
  while (!Stop.stop_requested() && !FStopping) {
    if (Unheld()) {
      GiveUp(L, "it never opened its hold");
    }
    FSeatCv.wait_for(L, HoldBeat);
  }
}

void TInstrumentServer::TImpl::GiveUp(std::unique_lock<std::mutex>& L, const std::string& Why) {
  const std::string Driver = FSeat.Driver;
  FSeat = {};
  FResting = true;
  L.unlock();
  std::string Done;
  if (FInstrument.Rest) {
    try {
      Done = FInstrument.Rest();
    } catch (const std::exception& E) {
      Done = std::string("bringing it to rest failed: ") + E.what();
    }
  }
  const std::string Said = "At " + UtcText(std::chrono::system_clock::now()) + " the seat of " +
                           Driver + " ended (" + Why + ")" +
                           (Done.empty() ? "" : "; the instrument was brought to rest: " + Done);
  if (FLog) {
    FLog(Said);
  }
  L.lock();
  FResting = false;
  FNotice = Said;
  FSeatCv.notify_all();
}

void TInstrumentServer::TImpl::Shutdown() {
  {
    std::unique_lock L(FMutex);
    if (FStopping) {
      // Another thread shuts down: done once it is.
      FDoneCv.wait(L, [this] { return FDone; });
      return;
    }
    FStopping = true;
    if (FHold != nullptr) {
      FHold->End();
    }
  }
  FSeatCv.notify_all();
  FServed.StopAll();
  FGate->Stop();
  StopServing();
  std::lock_guard G(FMutex);
  FSeat = {};
  FDone = true;
  // Under the lock: a waiter that then destroys the server finds nothing left to do here.
  FDoneCv.notify_all();
}

void TInstrumentServer::TImpl::StopServing() {
  FServer->Shutdown(std::chrono::system_clock::now() + ShutdownGrace);
  FServed.AwaitBegunEnded();
  FQueue->Shutdown();
  FThreads->Join();
}

Status TInstrumentServer::TImpl::Admit(const ServerContext& Context,
                                       const std::string* Session) const {
  const auto& Metadata = Context.client_metadata();
  const auto It = Metadata.find(TokenMetadata);
  const std::string Given =
      It == Metadata.end() ? "" : std::string(It->second.data(), It->second.size());
  if (!SameToken(Given, BearerOf(FToken))) {
    return Status(StatusCode::UNAUTHENTICATED, "the access token is missing or wrong");
  }
  std::lock_guard G(FMutex);
  if (FStopping) {
    return Status(StatusCode::UNAVAILABLE, wire::ShuttingDown);
  }
  if (Session != nullptr && (FSeat.Session.empty() || *Session != FSeat.Session || Unheld())) {
    return Status(StatusCode::NOT_FOUND,
                  "the instrument has no such session (it was restarted, or the session "
                  "ended): connect again");
  }
  return Status::OK;
}

Status TInstrumentServer::TImpl::SeatTaken() const {
  return Status(StatusCode::FAILED_PRECONDITION, "the instrument is driven by " + FSeat.Driver +
                                                     " since " + UtcText(FSeat.Since) +
                                                     "; one client drives it at a time");
}

Status TInstrumentServer::TImpl::Connect(ServerContext& Context, const v1::ConnectRequest& Request,
                                         v1::ConnectReply& Reply, std::stop_token) {
  if (Status S = Admit(Context, nullptr); !S.ok()) {
    return S;
  }
  const double Asked = Request.time_scale();
  const double Own = FInstrument.TimeScale;
  if (Asked != 0 && std::abs(Asked - Own) > 1e-9 * std::max(Asked, Own)) {
    return Status(StatusCode::INVALID_ARGUMENT, "the host runs at time scale " + ScaleText(Asked) +
                                                    ", the instrument at " + ScaleText(Own) +
                                                    "; both must run at the same time scale");
  }
  std::unique_lock L(FMutex);
  const auto Taken = [this] { return FResting || (!FSeat.Session.empty() && !Unheld()); };
  if (Taken()) {
    FThreads->HandOff();
  }
  if (!FSeatCv.wait_for(L, SeatFreeWithin, [&] { return FStopping || !Taken(); })) {
    return FResting ? Status(StatusCode::FAILED_PRECONDITION,
                             "the instrument is being brought to rest after its last client's "
                             "seat ended; connect again in a moment")
                    : SeatTaken();
  }
  if (Unheld()) {
    GiveUp(L, "it never opened its hold");
  }
  if (FStopping) {
    return Status(StatusCode::UNAVAILABLE, wire::ShuttingDown);
  }
  FSeat = {NewToken(), Request.client().empty() ? "an unnamed client" : Request.client(),
           std::chrono::system_clock::now(), std::chrono::steady_clock::now(), false};
  Reply.set_session(FSeat.Session);
  Reply.set_time_scale(Own);
  Reply.set_description(FInstrument.Description);
  Reply.set_notice(std::exchange(FNotice, ""));
  for (const std::string& Command : FInstrument.Offers) {
    Reply.add_offers(Command);
  }
  return Status::OK;
}

Status TInstrumentServer::TImpl::OpenHold(const ServerContext& Context, THoldCall& Hold) {
  if (Status S = Admit(Context, &Hold.Session()); !S.ok()) {
    return S;
  }
  std::lock_guard G(FMutex);
  if (FSeat.Held) {
    return SeatTaken();
  }
  FSeat.Held = true;
  FHold = &Hold;
  return Status::OK;
}

void TInstrumentServer::TImpl::HoldOver(const THoldCall& Hold) {
  std::unique_lock L(FMutex);
  if (FHold != &Hold) {
    return;  // it never held the seat
  }
  FHold = nullptr;
  if (FSeat.Session == Hold.Session() && !FStopping) {
    FThreads->HandOff();
    GiveUp(L, "its client closed its hold or went away");
  } else if (FSeat.Session == Hold.Session()) {
    FSeat = {};
    FSeatCv.notify_all();
  }
}

TLinkRequest TInstrumentServer::TImpl::LinkRequestOf(const v1::CommandRequest& Request,
                                                     std::stop_token Stop) const {
  TLinkRequest Out;
  Out.Command = Request.command();
  for (const auto& Arg : Request.args()) {
    Out.Args.push_back(wire::ValueOf(Arg));
  }
  Out.TimeOut = Request.time_out();
  Out.Stop = std::move(Stop);
  return Out;
}

template <class TRun>
Status TInstrumentServer::TImpl::Answer(const std::string& Key, const std::string& Command,
                                        TRun&& Run, v1::Raised& Raised) {
  if (FSlow.Known(Key)) {
    FThreads->HandOff();
  }
  const auto Began = std::chrono::steady_clock::now();
  const auto NoteTime = [&] { FSlow.Note(Key, std::chrono::steady_clock::now() - Began); };
  try {
    Run();
    NoteTime();
    return Status::OK;
  } catch (const ECommandTimeOut& E) {
    Raised.set_kind(v1::Raised::TIMED_OUT);
    Raised.set_message(E.what());
  } catch (const EJobAborted&) {
    NoteTime();
    std::lock_guard G(FMutex);
    return FStopping ? Status(StatusCode::UNAVAILABLE, "the instrument server shut down while \"" +
                                                           Command + "\" was under way")
                     : Status(StatusCode::CANCELLED, "the client cancelled \"" + Command + "\"");
  } catch (const std::exception& E) {  // ECommandError, and whatever else the device raised
    Raised.set_kind(v1::Raised::REFUSED);
    Raised.set_message(E.what());
  }
  NoteTime();
  return Status::OK;
}

Status TInstrumentServer::TImpl::Call(ServerContext& Context, const v1::CommandRequest& Request,
                                      v1::CommandReply& Reply, std::stop_token Stop) {
  if (Status S = Admit(Context, &Request.session()); !S.ok()) {
    return S;
  }
  const std::string& Command = Request.command();
  v1::Raised Raised;
  Status S = Answer(
      "Call " + Command, Command,
      [&] {
        RequireOffered(Command, FInstrument.Offers);
        const TLinkReply Answered = FInstrument.Link.Call(LinkRequestOf(Request, Stop));
        *Reply.mutable_answer() = wire::AnswerOf(Command, Answered);
        if (Answered.InstrumentMs >= 0) {
          Reply.set_instrument_ms(Answered.InstrumentMs);
        }
      },
      Raised);
  if (S.ok() && !Reply.has_answer()) {
    *Reply.mutable_raised() = std::move(Raised);
  }
  if (S.ok()) {
    Reply.set_look(LookNow());
  }
  return S;
}

Status TInstrumentServer::TImpl::Start(ServerContext& Context, const v1::CommandRequest& Request,
                                       v1::Started& Reply, std::stop_token Stop) {
  if (Status S = Admit(Context, &Request.session()); !S.ok()) {
    return S;
  }
  const std::string& Command = Request.command();
  v1::Raised Raised;
  bool Started = false;
  Status S = Answer(
      "Start " + Command, Command,
      [&] {
        RequireOffered(Command, FInstrument.Offers);
        const int Id = FInstrument.Link.CallAsync(LinkRequestOf(Request, Stop));
        RememberStarted(Id, Command);
        Reply.set_id(Id);
        Started = true;
      },
      Raised);
  if (S.ok() && !Started) {
    *Reply.mutable_raised() = std::move(Raised);
  }
  if (S.ok()) {
    Reply.set_look(LookNow());
  }
  return S;
}

Status TInstrumentServer::TImpl::Wait(ServerContext& Context, const v1::WaitRequest& Request,
                                      v1::CommandReply& Reply, std::stop_token Stop) {
  if (Status S = Admit(Context, &Request.session()); !S.ok()) {
    return S;
  }
  const int Id = Request.id();
  const std::string Command = StartedCommand(Id);
  v1::Raised Raised;
  Status S = Answer(
      "Wait " + Command, Command,
      [&] {
        const TLinkReply Answered =
            FInstrument.Link.WaitForResponse(Id, Request.time_out(), std::move(Stop));
        // An id nobody started here is normally the link's to refuse, in its own words.
        if (Command.empty()) {
          throw ECommandError("no command was started with id " + std::to_string(Id));
        }
        *Reply.mutable_answer() = wire::AnswerOf(Command, Answered);
        std::lock_guard G(FMutex);
        FStarted.erase(Id);
      },
      Raised);
  if (S.ok() && !Reply.has_answer()) {
    *Reply.mutable_raised() = std::move(Raised);
  }
  if (S.ok()) {
    Reply.set_look(LookNow());
  }
  return S;
}

void TInstrumentServer::TImpl::RememberStarted(int Id, const std::string& Command) {
  std::lock_guard G(FMutex);
  FStarted[Id] = Command;
  while (FStarted.size() > TAsyncAnswers::Capacity) {
    FStarted.erase(FStarted.begin());
  }
}

std::string TInstrumentServer::TImpl::StartedCommand(int Id) const {
  std::lock_guard G(FMutex);
  const auto It = FStarted.find(Id);
  return It == FStarted.end() ? std::string() : It->second;
}

std::string TInstrumentServer::TImpl::LookNow() const {
  if (!FInstrument.Look) {
    return {};
  }
  try {
    return FInstrument.Look();
  } catch (const std::exception&) {
    return {};  // a view that fails here fails where the client asks for it
  }
}

Status TInstrumentServer::TImpl::Hand(ServerContext& Context, const v1::HandRequest& Request,
                                      v1::HandReply& Reply, std::stop_token) {
  if (Status S = Admit(Context, &Request.session()); !S.ok()) {
    return S;
  }
  if (!FInstrument.Hand) {
    return Status(StatusCode::UNIMPLEMENTED,
                  "this instrument has no engineer's hands: only a simulated one has");
  }
  try {
    FInstrument.Hand(Request.action(), Request.argument());
  } catch (const std::invalid_argument& E) {
    return Status(StatusCode::INVALID_ARGUMENT, E.what());
  } catch (const std::exception& E) {
    return Status(StatusCode::FAILED_PRECONDITION, E.what());
  }
  Reply.set_look(LookNow());
  return Status::OK;
}

Status TInstrumentServer::TImpl::Look(ServerContext& Context, const v1::LookRequest& Request,
                                      v1::LookReply& Reply, std::stop_token) {
  if (Status S = Admit(Context, &Request.session()); !S.ok()) {
    return S;
  }
  try {
    Reply.set_json(FInstrument.Look ? FInstrument.Look() : "{}");
  } catch (const std::exception& E) {
    return Status(StatusCode::INTERNAL, E.what());
  }
  return Status::OK;
}

TInstrumentServer::TInstrumentServer(TServedInstrument Instrument, TInstrumentServerOptions Options)
    : FImpl(std::make_unique<TImpl>(std::move(Instrument), std::move(Options))) {}

TInstrumentServer::~TInstrumentServer() {
  FImpl->Shutdown();
}

std::string TInstrumentServer::Address() const {
  return FImpl->Address();
}

std::string TInstrumentServer::Driver() const {
  return FImpl->Driver();
}

void TInstrumentServer::Wait() {
  FImpl->AwaitShutdown();
}

void TInstrumentServer::Shutdown() {
  FImpl->Shutdown();
}

}  // namespace solvane
