// A command's round trip over the instrument link across processes' boundary,
// on loopback TCP and on a local socket: the client, the server and the
// simulated instrument behind it, for a command that answers only its status,
// next to the same command in process, and next to the machine's own floor:
// bytes echoed over the same transport. The simulator runs on virtual time, so the device takes no
// time and what is measured is the link. Run: build/release/bench/solvane_link_bench (see
// docs/performance.md; the median is the figure).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "link/AccessToken.h"
#include "link/Address.h"
#include "link/InstrumentServer.h"
#include "link/RemoteInstrument.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/FileDescriptor.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

constexpr const char* StatusCommand = "TModuleLamp.SwitchOff";
constexpr int Repetitions = 9;
// Every Look asks the instrument, as no answer's view is kept.
constexpr std::chrono::milliseconds NeverKept{0};

void InProcess(benchmark::State& State) {
  TVirtualClock Clock(true);
  TSimInstrument Instrument(Clock);
  const TLinkRequest Request{StatusCommand, {}, DefaultTimeOut, {}};
  for (auto _ : State) {
    benchmark::DoNotOptimize(Instrument.Call(Request));
  }
}
BENCHMARK(InProcess)->Repetitions(Repetitions)->ReportAggregatesOnly(true);

// The simulated instrument on virtual time, served at Address (loopback TCP by
// default, or a local socket), and a client driving it.
struct TLoopback {
  explicit TLoopback(const std::string& Address = "127.0.0.1:0")
      : Server{{Instrument, 1.0, "simulated instrument", {}, {}, {}}, {Address, Token, {}}},
        Remote{TRemoteInstrument::Connect(wire::ClientUrl(Server.Address()),
                                          {Token, 0, "link bench", NeverKept})} {}
  TVirtualClock Clock{true};
  TSimInstrument Instrument{Clock};
  const std::string Token = NewToken();
  TInstrumentServer Server;
  std::unique_ptr<TRemoteInstrument> Remote;
};

// A socket path of this process's own for the local-socket runs.
std::string LocalSocket() {
  return "unix:" +
         (std::filesystem::temp_directory_path() / ("solvane-bench-" + std::to_string(getpid())))
             .string();
}

void Commands(benchmark::State& State, TLoopback& Link) {
  const TLinkRequest Request{StatusCommand, {}, DefaultTimeOut, {}};
  for (auto _ : State) {
    benchmark::DoNotOptimize(Link.Remote->Call(Request));
  }
}

void OverLoopback(benchmark::State& State) {
  TLoopback Link;
  Commands(State, Link);
}
BENCHMARK(OverLoopback)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

void OverLocalSocket(benchmark::State& State) {
  TLoopback Link(LocalSocket());
  Commands(State, Link);
}
BENCHMARK(OverLocalSocket)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

// The floor under a command: an RPC the server answers without the instrument.
void LookOverLoopback(benchmark::State& State) {
  TLoopback Link;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Link.Remote->Look());
  }
}
BENCHMARK(LookOverLoopback)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

// The floor under any round trip on this machine: a few bytes sent over a
// loopback TCP connection (or a pair of local sockets) and echoed by another
// thread, blocking on both ends.
class TEchoPair {
 public:
  struct TLocal {};
  explicit TEchoPair(TLocal) {
    int Ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0) {
      throw std::runtime_error("no local socket pair to echo on");
    }
    FClient = TFileDescriptor(Ends[0]);
    FServer = TFileDescriptor(Ends[1]);
    StartEcho();
  }
  TEchoPair() {
    TFileDescriptor Listening(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof Address;
    if (bind(Listening.Get(), Sockaddr(Address), Size) != 0 || listen(Listening.Get(), 1) != 0 ||
        getsockname(Listening.Get(), Sockaddr(Address), &Size) != 0) {
      throw std::runtime_error("no loopback socket to echo on");
    }
    FClient = TFileDescriptor(socket(AF_INET, SOCK_STREAM, 0));
    if (connect(FClient.Get(), Sockaddr(Address), Size) != 0) {
      throw std::runtime_error("no loopback connection to echo on");
    }
    FServer = TFileDescriptor(accept(Listening.Get(), nullptr, nullptr));
    for (const int Fd : {FClient.Get(), FServer.Get()}) {
      const int On = 1;
      setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
    }
    StartEcho();
  }
  ~TEchoPair() {
    shutdown(FClient.Get(), SHUT_RDWR);
    FEcho.join();
  }
  TEchoPair(const TEchoPair&) = delete;
  TEchoPair& operator=(const TEchoPair&) = delete;

  void RoundTrip() {
    std::array<char, 16> Message{};
    (void)!write(FClient.Get(), Message.data(), Message.size());
    (void)!read(FClient.Get(), Message.data(), Message.size());
  }

 private:
  static sockaddr* Sockaddr(sockaddr_in& Address) { return reinterpret_cast<sockaddr*>(&Address); }

  void StartEcho() {
    FEcho = std::thread([this] {
      std::array<char, 64> Buffer{};
      for (ssize_t N; (N = read(FServer.Get(), Buffer.data(), Buffer.size())) > 0;) {
        (void)!write(FServer.Get(), Buffer.data(), static_cast<std::size_t>(N));
      }
    });
  }

  TFileDescriptor FClient;
  TFileDescriptor FServer;
  std::thread FEcho;
};

void TcpEchoOverLoopback(benchmark::State& State) {
  TEchoPair Pair;
  for (auto _ : State) {
    Pair.RoundTrip();
  }
}
BENCHMARK(TcpEchoOverLoopback)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

void EchoOverLocalSocket(benchmark::State& State) {
  TEchoPair Pair(TEchoPair::TLocal{});
  for (auto _ : State) {
    Pair.RoundTrip();
  }
}
BENCHMARK(EchoOverLocalSocket)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
