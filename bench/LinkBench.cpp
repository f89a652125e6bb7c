// A command's round trip over the instrument link between two processes, on
// loopback TCP and on a local socket, with both processes free to run on any
// core and with both pinned to one: the client here, the server and the
// simulated instrument behind it in a process of their own (this program run
// again), for a command that answers only its status. Next to it, in the same
// run, the floor of the same transport: a few bytes echoed by another process.
// Each figure comes with the context switches per round trip on each side,
// which is what the link costs on a machine of few cores. The simulator runs
// on virtual time, so the device takes no time and what is measured is the
// link. Run: build/release/bench/solvane_link_bench (see docs/performance.md;
// the median is the figure).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
// The child's roles, as its first argument names them.
constexpr const char* ServeLinkRole = "--serve-link";
constexpr const char* ServeEchoRole = "--serve-echo";
// What the parent asks a child on its input.
constexpr const char* AskSwitches = "switches";

// Context switches of this whole process so far, its threads that ended
// included: those where a thread waited (for a reply, for another thread), and
// all of them, the kernel's preemptions included (a peer woken on a local
// socket often takes the waker's core before the waker has gone to wait).
struct TSwitches {
  long Waits = 0;
  long All = 0;
};
TSwitches OwnSwitches() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return {Usage.ru_nvcsw, Usage.ru_nvcsw + Usage.ru_nivcsw};
}

// Puts every thread of process Pid on the cores given (empty: every core).
void Pin(pid_t Pid, const std::vector<int>& Cores) {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  const long Count = sysconf(_SC_NPROCESSORS_ONLN);
  for (long Core = 0; Core < Count; ++Core) {
    if (Cores.empty() || std::find(Cores.begin(), Cores.end(), Core) != Cores.end()) {
      CPU_SET(static_cast<int>(Core), &Set);
    }
  }
  for (const auto& Task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/task")) {
    sched_setaffinity(std::stoi(Task.path().filename().string()), sizeof Set, &Set);
  }
}

// This program run again in a role: it says one line (where it listens) on
// its output, answers AskSwitches with its own context switches, and ends when
// its input closes.
class TChild {
 public:
  TChild(const char* Role, const std::string& Argument, const std::string& FirstLine) {
    int In[2], Out[2];
    if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe to a child");
    }
    FPid = fork();
    if (FPid == 0) {
      dup2(In[0], STDIN_FILENO);
      dup2(Out[1], STDOUT_FILENO);
      execl("/proc/self/exe", "solvane_link_bench", Role, Argument.c_str(), nullptr);
      _exit(127);
    }
    close(In[0]);
    close(Out[1]);
    FIn = fdopen(In[1], "w");
    FOut = fdopen(Out[0], "r");
    Say(FirstLine);
    FListening = Line();
  }
  ~TChild() {
    fclose(FIn);
    fclose(FOut);
    waitpid(FPid, nullptr, 0);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  const std::string& Listening() const { return FListening; }
  pid_t Pid() const { return FPid; }
  TSwitches Switches() {
    Say(AskSwitches);
    const std::string Said = Line();
    const std::size_t Space = Said.find(' ');
    return {std::stol(Said.substr(0, Space)), std::stol(Said.substr(Space + 1))};
  }

 private:
  void Say(const std::string& Text) {
    std::fputs((Text + "\n").c_str(), FIn);
    std::fflush(FIn);
  }
  std::string Line() {
    std::array<char, 256> Buffer{};
    if (std::fgets(Buffer.data(), Buffer.size(), FOut) == nullptr) {
      throw std::runtime_error("the child process said nothing");
    }
    std::string Text(Buffer.data());
    Text.erase(Text.find_last_not_of('\n') + 1);
    return Text;
  }

  pid_t FPid = -1;
  FILE* FIn = nullptr;
  FILE* FOut = nullptr;
  std::string FListening;
};

// The child's side: answers the parent until its input closes.
void AnswerParent() {
  std::string Asked;
  while (std::getline(std::cin, Asked)) {
    if (Asked == AskSwitches) {
      const TSwitches Own = OwnSwitches();
      std::cout << Own.Waits << " " << Own.All << std::endl;
    }
  }
}

// A socket path of this process's own for the local-socket runs.
std::string LocalSocket(const char* Kind) {
  return "unix:" + (std::filesystem::temp_directory_path() /
                    ("solvane-bench-" + std::string(Kind) + "-" + std::to_string(getpid())))
                       .string();
}

// The simulated instrument on virtual time, served at Address; the token comes
// on the input, never on the command line.
int ServeLink(const std::string& Address) {
  std::string Token;
  std::getline(std::cin, Token);
  TVirtualClock Clock(true);
  TSimInstrument Instrument(Clock);
  TInstrumentServer Server({Instrument, 1.0, "simulated instrument", {}, {}, {}},
                           {Address, Token, {}});
  std::cout << Server.Address() << std::endl;
  AnswerParent();
  return 0;
}

// Echoes what comes on one connection, blocking, until it closes.
int ServeEcho(const std::string& Address) {
  std::string Ignored;
  std::getline(std::cin, Ignored);
  const bool Local = wire::IsLocalSocket(Address);
  TFileDescriptor Listening(socket(Local ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_storage Storage{};
  socklen_t Size = 0;
  if (Local) {
    auto& Un = reinterpret_cast<sockaddr_un&>(Storage);
    Un.sun_family = AF_UNIX;
    const std::string Path = Address.substr(wire::UnixScheme.size());
    std::strncpy(Un.sun_path, Path.c_str(), sizeof Un.sun_path - 1);
    Size = sizeof Un;
  } else {
    auto& In = reinterpret_cast<sockaddr_in&>(Storage);
    In.sin_family = AF_INET;
    In.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Size = sizeof In;
  }
  auto* Any = reinterpret_cast<sockaddr*>(&Storage);
  if (bind(Listening.Get(), Any, Size) != 0 || listen(Listening.Get(), 1) != 0 ||
      getsockname(Listening.Get(), Any, &Size) != 0) {
    return 1;
  }
  std::cout << (Local ? Address
                      : "127.0.0.1:" +
                            std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(Storage).sin_port)))
            << std::endl;
  TFileDescriptor Peer(accept(Listening.Get(), nullptr, nullptr));
  const int On = 1;
  setsockopt(Peer.Get(), IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
  std::thread Parent(AnswerParent);
  std::array<char, 64> Buffer{};
  for (ssize_t N; (N = read(Peer.Get(), Buffer.data(), Buffer.size())) > 0;) {
    (void)!write(Peer.Get(), Buffer.data(), static_cast<std::size_t>(N));
  }
  Parent.join();
  if (Local) {
    std::filesystem::remove(Address.substr(wire::UnixScheme.size()));
  }
  return 0;
}

// A connection to the echo child, blocking.
TFileDescriptor ConnectTo(const std::string& Address) {
  if (wire::IsLocalSocket(Address)) {
    TFileDescriptor Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un Un{};
    Un.sun_family = AF_UNIX;
    std::strncpy(Un.sun_path, Address.substr(wire::UnixScheme.size()).c_str(),
                 sizeof Un.sun_path - 1);
    if (connect(Fd.Get(), reinterpret_cast<sockaddr*>(&Un), sizeof Un) != 0) {
      throw std::runtime_error("no local connection to echo on");
    }
    return Fd;
  }
  TFileDescriptor Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in In{};
  In.sin_family = AF_INET;
  In.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  In.sin_port = htons(static_cast<uint16_t>(std::stoi(Address.substr(Address.rfind(':') + 1))));
  if (connect(Fd.Get(), reinterpret_cast<sockaddr*>(&In), sizeof In) != 0) {
    throw std::runtime_error("no loopback connection to echo on");
  }
  const int On = 1;
  setsockopt(Fd.Get(), IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
  return Fd;
}

// Where a benchmark's server listens: its first argument says the transport,
// its second whether both processes are pinned to one core.
bool OnLocalSocket(const benchmark::State& State) {
  return State.range(0) != 0;
}
std::vector<int> CoresOf(const benchmark::State& State) {
  return State.range(1) != 0 ? std::vector<int>{0} : std::vector<int>{};
}

// Runs Trip as the timed loop with both processes on the cores asked for, and
// reports each side's context switches per round trip.
template <class TTrip>
void Measured(benchmark::State& State, TChild& Server, TTrip&& Trip) {
  Pin(getpid(), CoresOf(State));
  Pin(Server.Pid(), CoresOf(State));
  Trip();  // the connection is up and both ends have run on their cores
  const TSwitches Client = OwnSwitches();
  const TSwitches Served = Server.Switches();
  for (auto _ : State) {
    Trip();
  }
  const TSwitches ClientAfter = OwnSwitches();
  const TSwitches ServedAfter = Server.Switches();
  const auto PerTrip = [](long Count) {
    return benchmark::Counter(static_cast<double>(Count), benchmark::Counter::kAvgIterations);
  };
  State.counters["client_cs"] = PerTrip(ClientAfter.All - Client.All);
  State.counters["server_cs"] = PerTrip(ServedAfter.All - Served.All);
  State.counters["client_waits"] = PerTrip(ClientAfter.Waits - Client.Waits);
  State.counters["server_waits"] = PerTrip(ServedAfter.Waits - Served.Waits);
  Pin(getpid(), {});
}

void InProcess(benchmark::State& State) {
  TVirtualClock Clock(true);
  TSimInstrument Instrument(Clock);
  const TLinkRequest Request{StatusCommand, {}, DefaultTimeOut, {}};
  for (auto _ : State) {
    benchmark::DoNotOptimize(Instrument.Call(Request));
  }
}
BENCHMARK(InProcess)->Repetitions(Repetitions)->ReportAggregatesOnly(true);

// The command over the link to the simulator's server in a process of its own.
void Command(benchmark::State& State) {
  const std::string Token = NewToken();
  TChild Server(ServeLinkRole, OnLocalSocket(State) ? LocalSocket("link") : "127.0.0.1:0", Token);
  const auto Remote = TRemoteInstrument::Connect(wire::ClientUrl(Server.Listening()),
                                                 {Token, 0, "link bench", NeverKept});
  const TLinkRequest Request{StatusCommand, {}, DefaultTimeOut, {}};
  Measured(State, Server, [&] { benchmark::DoNotOptimize(Remote->Call(Request)); });
}
BENCHMARK(Command)
    ->ArgNames({"unix", "pinned"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The floor of the same transport: a few bytes echoed by another process,
// blocking on both ends.
void Echo(benchmark::State& State) {
  TChild Server(ServeEchoRole, OnLocalSocket(State) ? LocalSocket("echo") : "127.0.0.1:0", "go");
  const TFileDescriptor Fd = ConnectTo(Server.Listening());
  Measured(State, Server, [&] {
    std::array<char, 16> Message{};
    (void)!write(Fd.Get(), Message.data(), Message.size());
    (void)!read(Fd.Get(), Message.data(), Message.size());
  });
}
BENCHMARK(Echo)
    ->ArgNames({"unix", "pinned"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
}  // namespace solvane

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], solvane::ServeLinkRole) == 0) {
    return solvane::ServeLink(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], solvane::ServeEchoRole) == 0) {
    return solvane::ServeEcho(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
