#include "link/ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "link/Address.h"
#include "platform/jobs/FileDescriptor.h"

namespace solvane {

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

// Open files the process keeps for itself besides its connections: the
// instrument, the server's own machinery, its log.
constexpr long FilesForItself = 64;
constexpr long HighestOpenFileLimit = 65536;
// How long the gate rests after the system refused it a connection, and how
// often it says again that it refuses the same peer.
constexpr auto RestAfterShortage = 100ms;
constexpr auto SayAgainAfter = 60s;
constexpr int Backlog = 128;

std::runtime_error CannotListen(const std::string& Address, const std::string& Why) {
  return std::runtime_error("the instrument server cannot listen on " + Address + ": " + Why);
}

std::string ErrnoText() {
  return std::strerror(errno);
}

// A socket whose peer is named by its address, the place every connection
// from it is counted under.
std::string PeerOf(const sockaddr_storage& Peer) {
  char Text[INET6_ADDRSTRLEN] = "";
  if (Peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(Peer).sin_addr, Text, sizeof Text);
  } else if (Peer.ss_family == AF_INET6) {
    const auto& V6 = reinterpret_cast<const sockaddr_in6&>(Peer);
    if (IN6_IS_ADDR_V4MAPPED(&V6.sin6_addr)) {
      inet_ntop(AF_INET, &V6.sin6_addr.s6_addr[12], Text, sizeof Text);
    } else {
      inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof Text);
    }
  } else {
    return "this machine (local socket)";
  }
  return Text;
}

void SetPort(sockaddr* Address, uint16_t Port) {
  if (Address->sa_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(Address)->sin6_port = htons(Port);
  } else {
    reinterpret_cast<sockaddr_in*>(Address)->sin_port = htons(Port);
  }
}

uint16_t PortOf(int Fd) {
  sockaddr_storage Bound{};
  socklen_t Length = sizeof Bound;
  getsockname(Fd, reinterpret_cast<sockaddr*>(&Bound), &Length);
  return ntohs(Bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(Bound).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(Bound).sin_port);
}

void ListenOn(const TFileDescriptor& Fd, const sockaddr* Address, socklen_t Length,
              const std::string& Name) {
  if (Fd.Get() < 0) {
    throw CannotListen(Name, ErrnoText());
  }
  const int One = 1;
  setsockopt(Fd.Get(), SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  if (Address->sa_family == AF_INET6) {
    const int Zero = 0;  // the IPv6 wildcard takes IPv4 clients too
    setsockopt(Fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &Zero, sizeof Zero);
  }
  if (bind(Fd.Get(), Address, Length) != 0 || listen(Fd.Get(), Backlog) != 0) {
    throw CannotListen(Name, ErrnoText());
  }
}

TFileDescriptor NewSocket(int Family) {
  return TFileDescriptor(socket(Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The socket "unix:PATH" or "unix:///PATH" names; false for a path that is
// empty or too long.
bool LocalSocketOf(const std::string& Address, std::string& Path, sockaddr_un& Local) {
  Path = Address.substr(wire::UnixScheme.size());
  if (Path.rfind("//", 0) == 0) {
    Path.erase(0, 2);
  }
  Local = {};
  Local.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof Local.sun_path) {
    return false;
  }
  std::memcpy(Local.sun_path, Path.c_str(), Path.size() + 1);
  return true;
}

// "HOST:PORT" or "[HOST]:PORT" with its host's addresses; throws naming Address
// when it names none.
std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> AddressesOf(const std::string& Address,
                                                               int Flags) {
  const auto Colon = Address.rfind(':');
  if (Colon == std::string::npos || Colon == 0) {
    throw CannotListen(Address, "give HOST:PORT");
  }
  std::string Host = Address.substr(0, Colon);
  if (Host.size() >= 2 && Host.front() == '[' && Host.back() == ']') {
    Host = Host.substr(1, Host.size() - 2);
  }
  addrinfo Hints{};
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_flags = Flags | AI_NUMERICSERV;
  addrinfo* Found = nullptr;
  if (const int E = getaddrinfo(Host.c_str(), Address.substr(Colon + 1).c_str(), &Hints, &Found);
      E != 0) {
    throw CannotListen(Address, gai_strerror(E));
  }
  return {Found, &freeaddrinfo};
}

// "HOST:PORT" or "[HOST]:PORT": every address the host has, on one port.
std::vector<TFileDescriptor> ListenOnNetwork(const std::string& Address, std::string& Bound) {
  const auto Found = AddressesOf(Address, AI_PASSIVE);
  std::vector<TFileDescriptor> Listening;
  for (const addrinfo* A = Found.get(); A != nullptr; A = A->ai_next) {
    if (!Listening.empty()) {  // the others take the first one's port
      SetPort(A->ai_addr, PortOf(Listening[0].Get()));
    }
    Listening.push_back(NewSocket(A->ai_family));
    ListenOn(Listening.back(), A->ai_addr, A->ai_addrlen, Address);
  }
  Bound =
      Address.substr(0, Address.rfind(':')) + ":" + std::to_string(PortOf(Listening.at(0).Get()));
  return Listening;
}

// "unix:PATH", "unix:///PATH": a socket only its owner may connect to. A
// socket left behind by an earlier server is replaced; any other file is not.
TFileDescriptor ListenOnLocalSocket(const std::string& Address, std::string& Path) {
  sockaddr_un Local{};
  if (!LocalSocketOf(Address, Path, Local)) {
    throw CannotListen(Address, "the socket's path is empty or too long");
  }
  struct stat Old {};
  if (lstat(Path.c_str(), &Old) == 0 && S_ISSOCK(Old.st_mode)) {
    unlink(Path.c_str());
  }
  TFileDescriptor Fd = NewSocket(AF_UNIX);
  // Nobody but the owner may connect while the mode is being set.
  fchmod(Fd.Get(), S_IRUSR | S_IWUSR);
  ListenOn(Fd, reinterpret_cast<const sockaddr*>(&Local), sizeof Local, Address);
  chmod(Path.c_str(), S_IRUSR | S_IWUSR);
  return Fd;
}

long OpenFileLimit() {
  rlimit Limit{};
  getrlimit(RLIMIT_NOFILE, &Limit);
  return Limit.rlim_cur == RLIM_INFINITY ? HighestOpenFileLimit : static_cast<long>(Limit.rlim_cur);
}

// A connection handed on: counted while its descriptor still names its socket.
struct THanded {
  int Fd;
  ino_t Socket;
  std::string Peer;

  bool Open() const {
    struct stat Now {};
    return fstat(Fd, &Now) == 0 && Now.st_ino == Socket;
  }
};

}  // namespace

class TConnectionGate::TImpl {
 public:
  TImpl(const std::string& Address, TGateLimits Limits, std::function<void(int)> Admit,
        std::function<void(const std::string&)> Log);
  ~TImpl() { Stop(); }
  std::string Address() const { return FAddress; }
  void Stop();

 private:
  void Run(std::stop_token Stop);
  void AcceptFrom(int Listening);
  void AcceptWithoutFiles(int Listening);
  std::pair<std::string, std::string> Crowded(const std::string& Peer);
  static void Refuse(int Fd, const std::string& Why);
  void Say(const std::string& Key, const std::string& Line);

  TGateLimits FLimits;
  std::function<void(int)> FAdmit;
  std::function<void(const std::string&)> FLog;
  std::string FAddress;
  std::string FSocketPath;  // of a local socket, removed at the end
  std::vector<TFileDescriptor> FListening;
  TFileDescriptor FWake{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  TFileDescriptor FReserve{-1};  // given up for a moment to refuse when out of files
  std::vector<THanded> FHanded;
  std::map<std::string, TSteady::time_point> FSaid;
  std::jthread FThread;
};

TConnectionGate::TImpl::TImpl(const std::string& Address, TGateLimits Limits,
                              std::function<void(int)> Admit,
                              std::function<void(const std::string&)> Log)
    : FLimits(Limits), FAdmit(std::move(Admit)), FLog(std::move(Log)) {
  if (wire::IsLocalSocket(Address)) {
    FListening.push_back(ListenOnLocalSocket(Address, FSocketPath));
    FAddress = std::string(wire::UnixScheme) + FSocketPath;
  } else {
    FListening = ListenOnNetwork(Address, FAddress);
  }
  if (FLimits.Total <= 0) {
    FLimits.Total = static_cast<int>(std::max(1L, OpenFileLimit() - FilesForItself));
  }
  FReserve = TFileDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
  FThread = std::jthread([this](std::stop_token S) { Run(std::move(S)); });
}

void TConnectionGate::TImpl::Stop() {
  if (!FThread.joinable()) {
    return;
  }
  FThread.request_stop();
  const uint64_t One = 1;
  [[maybe_unused]] const auto Written = write(FWake.Get(), &One, sizeof One);
  FThread.join();
  FListening.clear();
  if (!FSocketPath.empty()) {
    unlink(FSocketPath.c_str());
  }
}

void TConnectionGate::TImpl::Run(std::stop_token Stop) {
  std::vector<pollfd> Watched{{FWake.Get(), POLLIN, 0}};
  for (const auto& Fd : FListening) {
    Watched.push_back({Fd.Get(), POLLIN, 0});
  }
  while (!Stop.stop_requested()) {
    if (poll(Watched.data(), Watched.size(), -1) < 0 && errno != EINTR) {
      Say("poll", "the instrument server stopped accepting connections: " + ErrnoText());
      return;
    }
    for (std::size_t I = 1; I < Watched.size() && !Stop.stop_requested(); ++I) {
      if (Watched[I].revents & POLLIN) {
        AcceptFrom(Watched[I].fd);
      }
    }
  }
}

// Takes every connection waiting on Listening, admitting or refusing each.
void TConnectionGate::TImpl::AcceptFrom(int Listening) {
  for (;;) {
    sockaddr_storage Peer{};
    socklen_t Length = sizeof Peer;
    const int Fd = accept4(Listening, reinterpret_cast<sockaddr*>(&Peer), &Length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (Fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        AcceptWithoutFiles(Listening);
      } else if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      return;  // EAGAIN: none waits any more
    }
    const std::string From = PeerOf(Peer);
    if (const auto [Whose, Why] = Crowded(From); !Why.empty()) {
      Refuse(Fd, Why);
      Say(Whose, "Refusing " +
                     (Whose.empty() ? "all new connections" : "connections from " + From) +
                     " until some close: " + Why);
      continue;
    }
    if (Peer.ss_family == AF_INET || Peer.ss_family == AF_INET6) {
      // Each small reply goes out at once, as on the connections the library
      // accepts itself, not held back for the acknowledgement of the last.
      const int One = 1;
      setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    }
    struct stat Socket {};
    fstat(Fd, &Socket);
    FHanded.push_back({Fd, Socket.st_ino, From});
    FAdmit(Fd);
  }
}

// The system has no file for the next connection: the reserve is given up for
// it, so that it is told why and closed instead of waiting in the queue.
void TConnectionGate::TImpl::AcceptWithoutFiles(int Listening) {
  const std::string Why = "it is out of open files";
  Say("files", "Refusing new connections until files are free: " + Why + " (" + ErrnoText() + ")");
  FReserve.Close();
  const int Fd = accept4(Listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (Fd >= 0) {
    Refuse(Fd, Why);
  }
  FReserve = TFileDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
  std::this_thread::sleep_for(RestAfterShortage);
}

// Why a new connection from Peer is one too many, and whose share it exceeds
// (Peer's, or everybody's: empty); no reason when it is welcome.
std::pair<std::string, std::string> TConnectionGate::TImpl::Crowded(const std::string& Peer) {
  std::erase_if(FHanded, [](const THanded& H) { return !H.Open(); });
  if (static_cast<int>(FHanded.size()) >= FLimits.Total) {
    return {"", "it holds " + std::to_string(FHanded.size()) +
                    " connections, as many as its open files allow"};
  }
  const auto FromPeer = std::count_if(FHanded.begin(), FHanded.end(),
                                      [&](const THanded& H) { return H.Peer == Peer; });
  if (FromPeer >= FLimits.PerPeer) {
    return {Peer, "it holds " + std::to_string(FromPeer) + " connections from " + Peer +
                      ", as many as it takes from one place"};
  }
  return {};
}

void TConnectionGate::TImpl::Refuse(int Fd, const std::string& Why) {
  const std::string Line = RefusalPrefix + Why + "\n";
  [[maybe_unused]] const auto Sent = send(Fd, Line.data(), Line.size(), MSG_NOSIGNAL);
  shutdown(Fd, SHUT_WR);
  close(Fd);
}

void TConnectionGate::TImpl::Say(const std::string& Key, const std::string& Line) {
  const auto Now = TSteady::now();
  const auto Said = FSaid.find(Key);
  if (Said != FSaid.end() && Now - Said->second < SayAgainAfter) {
    return;
  }
  FSaid[Key] = Now;
  if (FLog) {
    FLog(Line);
  }
}

TConnectionGate::TConnectionGate(const std::string& Address, TGateLimits Limits,
                                 std::function<void(int)> Admit,
                                 std::function<void(const std::string&)> Log)
    : FImpl(std::make_unique<TImpl>(Address, Limits, std::move(Admit), std::move(Log))) {}
TConnectionGate::~TConnectionGate() = default;
std::string TConnectionGate::Address() const {
  return FImpl->Address();
}
void TConnectionGate::Stop() {
  FImpl->Stop();
}

namespace {

// How long a knock waits to connect, and then for the gate's refusal.
constexpr int KnockWithinMs = 1000;

std::string NothingListens() {
  return "nothing listens there";
}

// The gate's reason on a connected socket, or empty when it says none soon.
std::string RefusalOn(int Fd) {
  std::string Said;
  char Chunk[512];
  pollfd Readable{Fd, POLLIN, 0};
  while (Said.find('\n') == std::string::npos && Said.size() < 4096 &&
         poll(&Readable, 1, KnockWithinMs) == 1) {
    const auto Got = recv(Fd, Chunk, sizeof Chunk, 0);
    if (Got <= 0) {
      break;
    }
    Said.append(Chunk, static_cast<std::size_t>(Got));
  }
  if (Said.rfind(RefusalPrefix, 0) != 0) {
    return "";
  }
  return Said.substr(0, Said.find('\n'));
}

// Connects Fd to Address within the knock's time; false with errno set.
bool ConnectWithin(int Fd, const sockaddr* Address, socklen_t Length) {
  if (connect(Fd, Address, Length) == 0) {
    return true;
  }
  pollfd Writable{Fd, POLLOUT, 0};
  if (errno != EINPROGRESS || poll(&Writable, 1, KnockWithinMs) != 1) {
    errno = errno == EINPROGRESS ? ETIMEDOUT : errno;
    return false;
  }
  int Error = 0;
  socklen_t Size = sizeof Error;
  getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Size);
  errno = Error;
  return Error == 0;
}

std::string KnockAt(const sockaddr* Address, socklen_t Length) {
  const TFileDescriptor Fd = NewSocket(Address->sa_family);
  if (ConnectWithin(Fd.Get(), Address, Length)) {
    return RefusalOn(Fd.Get());
  }
  return errno == ECONNREFUSED || errno == ENOENT ? NothingListens() : "";
}

}  // namespace

std::string WhyNotAdmitted(const std::string& Address) {
  if (wire::IsLocalSocket(Address)) {
    std::string Path;
    sockaddr_un Local{};
    return LocalSocketOf(Address, Path, Local)
               ? KnockAt(reinterpret_cast<const sockaddr*>(&Local), sizeof Local)
               : "";
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> Found(nullptr, &freeaddrinfo);
  try {
    Found = AddressesOf(Address, 0);
  } catch (const std::runtime_error&) {
    return "";
  }
  std::string Why;
  for (const addrinfo* A = Found.get(); A != nullptr; A = A->ai_next) {
    Why = KnockAt(A->ai_addr, A->ai_addrlen);
    if (Why != NothingListens()) {
      return Why;
    }
  }
  return Why;
}

long RaiseOpenFileLimit() {
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) == 0) {
    const rlim_t Wanted =
        std::min<rlim_t>(Limit.rlim_max, static_cast<rlim_t>(HighestOpenFileLimit));
    if (Limit.rlim_cur < Wanted) {
      Limit.rlim_cur = Wanted;
      setrlimit(RLIMIT_NOFILE, &Limit);
    }
  }
  return OpenFileLimit();
}

}  // namespace solvane
