#include "server/FrontDoor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace solvane::server {

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 4096;

int MillisecondsUntil(TClock::time_point Deadline) {
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return static_cast<int>(std::clamp<std::int64_t>(Left.count(), 0, 60'000));
}

// Waits until Socket shows one of Events or the door stops; false on stop or time-out.
bool AwaitSocket(int Socket, short Events, int StopFd, TClock::time_point Deadline) {
  while (true) {
    pollfd Watch[2] = {{Socket, Events, 0}, {StopFd, POLLIN, 0}};
    const int Ready = poll(Watch, 2, MillisecondsUntil(Deadline));
    if (Ready < 0 && errno == EINTR) {
      continue;
    }
    if (Ready <= 0 || Watch[1].revents != 0) {
      return false;
    }
    return true;
  }
}

// Sends what fits without waiting: the short answers of the door itself.
void SendNow(int Socket, const std::string& Text) {
  [[maybe_unused]] const auto Sent =
      send(Socket, Text.data(), Text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Address(const sockaddr_storage& A, std::string& Ip, int& Port) {
  char Text[INET6_ADDRSTRLEN] = "";
  if (A.ss_family == AF_INET) {
    const auto& V4 = reinterpret_cast<const sockaddr_in&>(A);
    inet_ntop(AF_INET, &V4.sin_addr, Text, sizeof Text);
    Port = ntohs(V4.sin_port);
  } else if (A.ss_family == AF_INET6) {
    const auto& V6 = reinterpret_cast<const sockaddr_in6&>(A);
    inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof Text);
    Port = ntohs(V6.sin6_port);
  }
  Ip = Text;
}

// The door's own short answers, for a connection it ends.
std::string Answer(int Status, const char* Reason, const char* Text) {
  const std::string Body = std::string("{\"error\":\"") + Text + "\"}";
  return "HTTP/1.1 " + std::to_string(Status) + " " + Reason +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
         std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

// httplib hands each accepted socket to its task queue: ours passes it on at
// once, on the accepting thread, to the door.
class TAtOnce final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> Task) override { Task(); }
  void shutdown() override {}
};

}  // namespace

// --- one request's stream ---------------------------------------------------

TConnectionStream::TConnectionStream(TConnection& Connection, const TDoorLimits& Limits, int StopFd)
    : FConnection(Connection), FLimits(Limits), FStopFd(StopFd) {}

bool TConnectionStream::is_readable() const {
  return !FConnection.Pending.empty() ||
         (!FSpent && AwaitSocket(FConnection.Socket.Get(), POLLIN, FStopFd, FConnection.Deadline));
}

// A page that went away is noticed here, before the next write: the event
// stream asks between its waits.
bool TConnectionStream::is_writable() const {
  pollfd Watch[2] = {{FConnection.Socket.Get(), POLLOUT | POLLRDHUP, 0}, {FStopFd, POLLIN, 0}};
  if (FSpent || poll(Watch, 2, 0) < 0 || Watch[1].revents != 0) {
    return false;
  }
  return (Watch[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0 &&
         (Watch[0].revents & POLLOUT) != 0;
}

bool TConnectionStream::Fill() {
  if (FSpent || FTaken >= FLimits.MaxBodyWireBytes ||
      !AwaitSocket(FConnection.Socket.Get(), POLLIN, FStopFd, FConnection.Deadline)) {
    FSpent = true;
    return false;
  }
  char Buffer[ReadChunk];
  const std::size_t Want = std::min(sizeof Buffer, FLimits.MaxBodyWireBytes - FTaken);
  const ssize_t N = recv(FConnection.Socket.Get(), Buffer, Want, MSG_DONTWAIT);
  if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
    return true;
  }
  if (N <= 0) {
    FSpent = true;
    return false;
  }
  FTaken += static_cast<std::size_t>(N);
  FConnection.Pending.append(Buffer, static_cast<std::size_t>(N));
  return true;
}

ssize_t TConnectionStream::read(char* Data, size_t Size) {
  while (FConnection.Pending.empty()) {
    if (!Fill()) {
      return -1;
    }
  }
  const std::size_t N = std::min(Size, FConnection.Pending.size());
  std::copy_n(FConnection.Pending.data(), N, Data);
  FConnection.Pending.erase(0, N);
  return static_cast<ssize_t>(N);
}

ssize_t TConnectionStream::write(const char* Data, size_t Size) {
  if (!std::exchange(FHeadWritten, true) &&
      std::string_view(Data, Size).find("\r\nConnection: close\r\n") != std::string_view::npos) {
    FSpent = true;  // the response said so: no request follows on this connection
  }
  std::size_t Sent = 0;
  while (Sent < Size) {
    const ssize_t N =
        send(FConnection.Socket.Get(), Data + Sent, Size - Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N > 0) {
      Sent += static_cast<std::size_t>(N);
    } else if (N < 0 && errno != EAGAIN && errno != EINTR) {
      FSpent = true;
      return -1;
    } else if (!AwaitSocket(FConnection.Socket.Get(), POLLOUT, FStopFd,
                            TClock::now() + FLimits.WriteStall)) {
      FSpent = true;
      return -1;
    }
  }
  return static_cast<ssize_t>(Size);
}

void TConnectionStream::get_remote_ip_and_port(std::string& Ip, int& Port) const {
  sockaddr_storage A{};
  socklen_t Length = sizeof A;
  if (getpeername(FConnection.Socket.Get(), reinterpret_cast<sockaddr*>(&A), &Length) == 0) {
    Address(A, Ip, Port);
  }
}

void TConnectionStream::get_local_ip_and_port(std::string& Ip, int& Port) const {
  sockaddr_storage A{};
  socklen_t Length = sizeof A;
  if (getsockname(FConnection.Socket.Get(), reinterpret_cast<sockaddr*>(&A), &Length) == 0) {
    Address(A, Ip, Port);
  }
}

// --- the threads that answer ------------------------------------------------

// A fixed number of threads taking connections from a bounded queue.
class TFrontDoor::TWorkers {
 public:
  TWorkers(std::size_t Threads, std::size_t MaxQueued, std::function<void(TConnection)> Work)
      : FMaxQueued(MaxQueued), FWork(std::move(Work)) {
    for (std::size_t I = 0; I < Threads; ++I) {
      FThreads.emplace_back([this](std::stop_token Stop) { Run(Stop); });
    }
  }
  ~TWorkers() {
    for (auto& T : FThreads) {
      T.request_stop();
    }
    FChanged.notify_all();
  }
  // False (and the connection given back) when every thread is busy and the queue full.
  bool Submit(TConnection& Connection) {
    {
      std::lock_guard G(FMutex);
      if (FQueue.size() >= FMaxQueued + (FThreads.size() - FBusy)) {
        return false;
      }
      FQueue.push_back(std::move(Connection));
    }
    FChanged.notify_one();
    return true;
  }

 private:
  void Run(std::stop_token Stop) {
    while (true) {
      TConnection Connection;
      {
        std::unique_lock L(FMutex);
        if (!FChanged.wait(L, Stop, [&] { return !FQueue.empty(); })) {
          return;
        }
        Connection = std::move(FQueue.front());
        FQueue.pop_front();
        ++FBusy;
      }
      FWork(std::move(Connection));
      std::lock_guard G(FMutex);
      --FBusy;
    }
  }

  const std::size_t FMaxQueued;
  const std::function<void(TConnection)> FWork;
  std::mutex FMutex;
  std::condition_variable_any FChanged;
  std::deque<TConnection> FQueue;
  std::size_t FBusy = 0;
  std::vector<std::jthread> FThreads;  // last: they use the members above
};

// --- the door ---------------------------------------------------------------

TFrontDoor::TFrontDoor(TDoorLimits Limits, TAnswer Answer)
    : FLimits(Limits),
      FAnswer(std::move(Answer)),
      FStop(eventfd(0, EFD_CLOEXEC)),
      FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FStop.Get() < 0 || FWake.Get() < 0) {
    throw std::runtime_error("the station cannot make its wake-up events");
  }
  FRequests = std::make_unique<TWorkers>(FLimits.RequestWorkers, FLimits.MaxQueued,
                                         [this](TConnection C) { Serve(std::move(C), false); });
  FStreams = std::make_unique<TWorkers>(FLimits.MaxStreams, 0,
                                        [this](TConnection C) { Serve(std::move(C), true); });
  FReception = std::jthread([this] { Receive(); });
}

TFrontDoor::~TFrontDoor() {
  Stop();
}

void TFrontDoor::Stop() {
  {
    std::lock_guard G(FMutex);
    if (std::exchange(FStopped, true)) {
      return;
    }
    FArriving.clear();
  }
  const std::uint64_t One = 1;
  [[maybe_unused]] const auto Written = ::write(FStop.Get(), &One, sizeof One);
  if (FReception.joinable()) {
    FReception.join();
  }
  FStreams.reset();  // joins them: every wait of theirs watches the stop event
  FRequests.reset();
}

void TFrontDoor::Wake() {
  const std::uint64_t One = 1;
  [[maybe_unused]] const auto Written = ::write(FWake.Get(), &One, sizeof One);
}

void TFrontDoor::Admit(int Socket) {
  TConnection Connection;
  Connection.Socket = TFileDescriptor(Socket);
  const int On = 1;
  // The head and body of a response go out at once, not after the peer's delayed ACK.
  setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
  Connection.Deadline = TClock::now() + FLimits.HeadTime;
  Take(std::move(Connection));
}

void TFrontDoor::Take(TConnection Connection) {
  {
    std::lock_guard G(FMutex);
    if (FStopped) {
      return;
    }
    FArriving.push_back(std::move(Connection));
  }
  Wake();
}

void TFrontDoor::Refuse(TConnection Connection, int Status, const char* Text) {
  const char* Reason = Status == 431 ? "Request Header Fields Too Large" : "Service Unavailable";
  SendNow(Connection.Socket.Get(), Answer(Status, Reason, Text));
  Linger(std::move(Connection));
}

void TFrontDoor::Linger(TConnection Connection) {
  shutdown(Connection.Socket.Get(), SHUT_WR);
  Connection.Draining = true;
  Connection.Pending.clear();
  Connection.Deadline = TClock::now() + FLimits.LingerTime;
  Take(std::move(Connection));
}

void TFrontDoor::Dispatch(TConnection Connection) {
  const bool Stream = AsksForEventStream(Connection.Pending);
  Connection.Deadline = TClock::now() + FLimits.BodyTime;
  if (!(Stream ? FStreams : FRequests)->Submit(Connection)) {
    Refuse(std::move(Connection), 503,
           Stream ? "the station has as many event streams open as it serves"
                  : "the station is busy; try again");
  }
}

void TFrontDoor::Serve(TConnection Connection, bool Stream) {
  bool Closed = false;
  TConnectionStream Requests(Connection, FLimits, FStop.Get());
  const bool Whole = FAnswer(Requests, Closed);
  ++Connection.Requests;
  if (Whole && !Closed && !Stream && !Requests.Spent() &&
      Connection.Requests < FLimits.MaxRequestsPerConnection) {
    Connection.Deadline = TClock::now() + FLimits.HeadTime;
    Take(std::move(Connection));  // back to the reception for its next head
  } else {
    Linger(std::move(Connection));
  }
}

namespace {

enum class TTurn { Keep, Gone };

// Reads what the connection sent so far, without waiting; Gone when it closed.
TTurn ReadSome(TConnection& Connection) {
  char Buffer[ReadChunk];
  const ssize_t N = recv(Connection.Socket.Get(), Buffer, sizeof Buffer, MSG_DONTWAIT);
  if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
    return TTurn::Keep;
  }
  if (N <= 0) {
    return TTurn::Gone;
  }
  Connection.Pending.append(Buffer, static_cast<std::size_t>(N));
  return TTurn::Keep;
}

// The connection that has waited longest for its head.
std::vector<TConnection>::iterator Eldest(std::vector<TConnection>& Waiting) {
  return std::min_element(Waiting.begin(), Waiting.end(),
                          [](const auto& A, const auto& B) { return A.Deadline < B.Deadline; });
}

}  // namespace

// What a waiting connection's bytes call for: its head is in (it goes to a
// worker), it is too large or too late (it is ended), or it waits on.
void TFrontDoor::Receive() {
  std::vector<TConnection> Waiting;
  std::vector<bool> Fresh;  // arrived or sent bytes since last looked at
  while (true) {
    {
      std::lock_guard G(FMutex);
      for (auto& C : FArriving) {
        Waiting.push_back(std::move(C));
        Fresh.push_back(true);
      }
      FArriving.clear();
    }
    const auto Now = TClock::now();
    std::vector<TConnection> Still;
    std::vector<bool> StillFresh;
    for (std::size_t I = 0; I < Waiting.size(); ++I) {
      TConnection& C = Waiting[I];
      if (C.Draining) {
        C.Pending.clear();
      }
      const THeadScan Head = Fresh[I] && !C.Draining ? ScanHead(C.Pending, FLimits)
                                                     : THeadScan{THeadState::Incomplete, 0};
      if (Head.State == THeadState::Complete) {
        Dispatch(std::move(C));
      } else if (Head.State == THeadState::TooLarge) {
        Refuse(std::move(C), 431, "the request's head is larger than the station takes");
      } else if (Now < C.Deadline) {
        Still.push_back(std::move(C));
        StillFresh.push_back(false);
      }
    }
    while (Still.size() > FLimits.MaxWaiting) {
      const auto Gone = Eldest(Still);
      StillFresh.erase(StillFresh.begin() + (Gone - Still.begin()));
      Still.erase(Gone);
    }
    Waiting = std::move(Still);
    Fresh = std::move(StillFresh);

    std::vector<pollfd> Watch = {{FStop.Get(), POLLIN, 0}, {FWake.Get(), POLLIN, 0}};
    for (const auto& C : Waiting) {
      Watch.push_back({C.Socket.Get(), POLLIN, 0});
    }
    const auto Next =
        Waiting.empty() ? TClock::now() + std::chrono::seconds(60) : Eldest(Waiting)->Deadline;
    if (poll(Watch.data(), Watch.size(), MillisecondsUntil(Next)) < 0 && errno != EINTR) {
      return;
    }
    if (Watch[0].revents != 0) {
      return;  // stopping: the waiting connections close with this frame
    }
    if (Watch[1].revents != 0) {
      std::uint64_t Count = 0;
      [[maybe_unused]] const auto Read = ::read(FWake.Get(), &Count, sizeof Count);
    }
    for (std::size_t I = 0; I < Waiting.size(); ++I) {
      if (Watch[I + 2].revents != 0) {
        Fresh[I] = true;
        if (ReadSome(Waiting[I]) == TTurn::Gone) {
          Waiting[I].Deadline = TClock::time_point::min();  // goes at the next look
        }
      }
    }
  }
}

// --- the server ---------------------------------------------------------------

THttpServer::THttpServer(const TDoorLimits& Limits)
    : FDoor(Limits, [this](httplib::Stream& S, bool& Closed) { return Answer(S, Closed); }) {
  // httplib owns the queue it is given and deletes it: its interface wants a raw pointer.
  new_task_queue = [] { return new TAtOnce; };
}

THttpServer::~THttpServer() {
  StopAll();
}

void THttpServer::StopAll() {
  stop();
  FDoor.Stop();
}

bool THttpServer::Answer(httplib::Stream& Stream, bool& Closed) {
  return process_request(Stream, false, Closed, nullptr);
}

bool THttpServer::process_and_close_socket(socket_t Socket) {
  FDoor.Admit(Socket);
  return true;
}

}  // namespace solvane::server
