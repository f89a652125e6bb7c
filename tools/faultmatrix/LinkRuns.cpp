#include "tools/faultmatrix/LinkRuns.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iomanip>
#include <memory>
#include <regex>
#include <sstream>

#include "tools/faultmatrix/ProcessRun.h"
#include "tools/faultmatrix/WireFaults.h"

namespace solvane::faultmatrix {

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

constexpr std::chrono::seconds ServerStarts{30};
constexpr std::chrono::seconds ServerStops{15};
// How long a server may take to bring the instrument of a lost client to rest.
constexpr std::chrono::seconds RestWithin{15};
// The command layer's wait past a command's time-out, in seconds of real time.
constexpr double DeadlineMarginS = 2;

struct TLinkSetup {
  const TSetup& Setup;
  double Scale = DefaultLinkScale;
  std::string TokenFile() const { return (Setup.Work / "token").string(); }
};

std::string ScaleText(double Scale) {
  std::ostringstream Text;
  Text << Scale;
  return Text.str();
}

// An instrument served on Address (port 0: a free one) with the scenario in ScenarioFile.
std::unique_ptr<TBackgroundProcess> Serve(const TLinkSetup& Link, const std::string& ScenarioFile,
                                          const std::string& Address, const std::string& Log) {
  return std::make_unique<TBackgroundProcess>(
      Link.Setup.Program,
      std::vector<std::string>{"instrument", "serve", "--time-scale", ScaleText(Link.Scale),
                               "--token-file", Link.TokenFile(), "--scenario", ScenarioFile,
                               "--address", Address},
      Log);
}

// The host:port the instrument says clients connect to.
// The line in which a served instrument says where clients connect.
const std::regex& Announced() {
  static const std::regex Line(R"(--instrument grpc://(\S+))");
  return Line;
}

std::string AwaitAddress(TBackgroundProcess& Server) {
  const auto Match = Server.AwaitLine(Announced(), ServerStarts);
  if (!Match) {
    throw std::runtime_error("the served instrument did not say where it listens");
  }
  return (*Match)[1];
}

// A loopback address where nothing listens: a port the system just handed out, let go.
std::string UnusedAddress() {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Size = sizeof Address;
  const bool Bound = bind(Socket, reinterpret_cast<sockaddr*>(&Address), Size) == 0 &&
                     getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size) == 0;
  close(Socket);
  if (!Bound) {
    throw std::runtime_error("no free loopback port");
  }
  return "127.0.0.1:" + std::to_string(ntohs(Address.sin_port));
}

std::string ReadText(const fs::path& File) {
  std::ifstream In(File);
  return {std::istreambuf_iterator<char>(In), {}};
}

// The check run against the instrument at Address.
TLinkRunEnd RunLinked(const TLinkSetup& Link, const TCheckScript& Script,
                      const std::string& Address, const std::string& Base,
                      const TMeanwhile& Meanwhile = {}) {
  std::vector<std::string> Args = {
      "run",          Script.ClassName, "--instrument", "grpc://" + Address,
      "--token-file", Link.TokenFile(), "--plain",      "--record",
      Base + ".jsonl"};
  if (Script.Answers) {
    Args.insert(Args.end(), {"--answers", *Script.Answers});
  }
  fs::remove(Base + ".jsonl");
  const auto End = RunProcess(Link.Setup.Program, Args, Base + ".log", Link.Setup.Guard, Meanwhile);
  TLinkRunEnd Out;
  Out.Run = {End.Exit, End.Signal, End.HangGuard, ReadRecord(Base + ".jsonl")};
  Out.Output = ReadText(Base + ".log");
  Out.Address = Address;
  return Out;
}

std::string WriteScenario(const nlohmann::json& Scenario, const std::string& Base) {
  std::ofstream(Base + ".scenario.json") << Scenario.dump(1);
  return Base + ".scenario.json";
}

// The instruments of one wire-fault run: the first, and the one that replaces it.
struct TInstruments {
  std::vector<std::unique_ptr<TBackgroundProcess>> Served;
  std::vector<TProcessEnd> Stopped;  // those stopped with SIGTERM

  // Once it serves: a signal before then finds no handler yet.
  void Terminate() {
    Served.back()->AwaitLine(Announced(), ServerStarts);
    Stopped.push_back(Served.back()->Stop(SIGTERM, ServerStops));
  }
};

// When a wire fault strikes, in real time after its moment shows in the record:
// a drop (or a client killed) a quarter of its command's time-out in, halfway
// to its answer, which comes half its time-out late: late enough that the
// request has reached the instrument on a loaded machine, early enough that
// the answer has not come; a restart midway through the pause.
milliseconds StrikeAfter(const TLinkSetup& Link, const TWireCase& Case) {
  const double ClockMs = Case.Kind == TWireKind::Restarted ? Case.GapMs / 2 : Case.TimeOutMs / 4;
  return milliseconds(static_cast<long>(ClockMs / Link.Scale));
}

// What a wire fault does to the instruments while the run goes on: kill or stop
// the instrument, and start another on the same address.
TMeanwhile Disturb(const TLinkSetup& Link, const TWireCase& Case, TInstruments& Instruments,
                   const std::string& Address, const std::string& Base,
                   const std::string& Scenario) {
  // A drop's moment is its command's line; a pause's, the line after its command.
  const int LinesAfter = Case.Kind == TWireKind::Restarted ? 1 : 0;
  return [=, &Link, &Instruments, Seen = std::optional<milliseconds>(), Done = false](
             pid_t Client, milliseconds Running) mutable {
    if (Done || Case.Kind == TWireKind::LateAnswer) {
      return;
    }
    if (!Seen && LinesAfterCommand(Base + ".jsonl", Case.Sent) >= LinesAfter) {
      Seen = Running;
    }
    if (!Seen || Running < *Seen + StrikeAfter(Link, Case)) {
      return;
    }
    Done = true;
    if (Case.Kind == TWireKind::ClientLost) {
      kill(Client, SIGKILL);
      return;
    }
    if (Case.Kind == TWireKind::Restarted) {
      Instruments.Terminate();
    } else {
      Instruments.Served.back()->Stop(SIGKILL, ServerStops);
    }
    if (Case.Kind != TWireKind::Dropped) {
      Instruments.Served.push_back(Serve(Link, Scenario, Address, Base + ".serve2.log"));
    }
  };
}

// Once the client was killed: what the server says, and the next client's run
// of the power supply check, which must be told the instrument is at rest.
void AfterClientLost(const TLinkSetup& Link, TBackgroundProcess& Server, const std::string& Address,
                     const std::string& Base, TLinkRunEnd& End) {
  End.RestSaid = Server.AwaitLine(std::regex(RestLine()), RestWithin).has_value();
  End.NextOutput = RunLinked(Link, {"Checkpowersupply.TCheckPowerSupply", "next,judge:yes"},
                             Address, Base + ".next")
                       .Output;
}

TLinkRunEnd RunWireCase(const TLinkSetup& Link, const TCheckScript& Script, const TWireCase& Case,
                        const std::string& Base) {
  if (Case.Kind == TWireKind::Refused) {
    return RunLinked(Link, Script, UnusedAddress(), Base);
  }
  const std::string Healthy = WriteScenario(Script.Scenario, Base + ".healthy");
  TInstruments Instruments;
  Instruments.Served.push_back(Serve(Link, WriteScenario(WireScenario(Script.Scenario, Case), Base),
                                     "127.0.0.1:0", Base + ".serve.log"));
  const std::string Address = AwaitAddress(*Instruments.Served.back());
  auto End = RunLinked(Link, Script, Address, Base,
                       Disturb(Link, Case, Instruments, Address, Base, Healthy));
  if (Case.Kind == TWireKind::ClientLost) {
    AfterClientLost(Link, *Instruments.Served.back(), Address, Base, End);
  }
  if (Instruments.Served.back()->Running()) {
    Instruments.Terminate();
  }
  End.Servers = std::move(Instruments.Stopped);
  return End;
}

// The check once over the link, on its own scenario.
TLinkRunEnd RunHealthyLinked(const TLinkSetup& Link, const TCheckScript& Script,
                             const std::string& Base) {
  auto Instrument =
      Serve(Link, WriteScenario(Script.Scenario, Base), "127.0.0.1:0", Base + ".serve.log");
  auto End = RunLinked(Link, Script, AwaitAddress(*Instrument), Base);
  End.Servers.push_back(Instrument->Stop(SIGTERM, ServerStops));
  return End;
}

// The clock time a run over the link may take: as in process, and for each
// command the link's own wait past its time-out.
double LinkBudget(const std::vector<nlohmann::json>& Healthy,
                  const std::vector<nlohmann::json>& Run, double Scale) {
  const auto Commands = static_cast<double>(std::count_if(
      Run.begin(), Run.end(), [](const nlohmann::json& L) { return EventOf(L) == "command"; }));
  return BudgetOf(Healthy, Run) + Commands * DeadlineMarginS * 1000 * Scale;
}

int Judged(const std::string& Name, const TLinkRunEnd& End, const std::vector<std::string>& Broken,
           std::ostream& Out) {
  Out << "  " << std::left << std::setw(6) << Cell(End.Run, !Broken.empty()) << Name << "\n";
  for (const auto& Why : Broken) {
    Out << "  VIOLATION " << Name << ": " << Why << "\n";
  }
  return static_cast<int>(Broken.size());
}

// The check's wire faults, each judged.
int RunWireFaults(const TLinkSetup& Link, const TCheckScript& Script, const TRunEnd& InProcess,
                  const TLinkRunEnd& Linked, std::ostream& Out) {
  const auto Reset = ResetCommands(InProcess.Record);
  int Broken = 0;
  int N = 0;
  for (const auto& Case : WireCasesOf(InProcess.Record)) {
    const std::string Base =
        (Link.Setup.Work / (Script.ClassName + ".wire" + std::to_string(++N))).string();
    auto End = RunWireCase(Link, Script, Case, Base);
    if (Case.Kind == TWireKind::LateAnswer) {
      End.Reference = RunCheck(Link.Setup, Script, WireScenario(Script.Scenario, Case),
                               Script.ClassName + ".wire" + std::to_string(N) + ".inprocess");
    } else if (Case.Kind == TWireKind::Restarted) {
      End.Reference = Linked.Run;
    }
    const auto Why =
        LinkViolations(End, LinkBudget(InProcess.Record, End.Run.Record, Link.Scale), Reset, Case);
    Broken += Judged(WireCaseText(Case), End, Why, Out);
  }
  return Broken;
}

}  // namespace

int RunOverLink(const TSetup& Setup, const std::map<std::string, TCheckScript>& Scripts,
                const std::vector<std::string>& Checks, double Scale, bool Wire,
                std::ostream& Out) {
  const TLinkSetup Link{Setup, Scale};
  int Broken = 0;
  for (const auto& ClassName : Checks) {
    const TCheckScript Script = ScriptOf(Scripts, ClassName);
    const TRunEnd InProcess = RunCheck(Setup, Script, Script.Scenario, ClassName + ".healthy");
    auto Linked = RunHealthyLinked(Link, Script, (Setup.Work / (ClassName + ".link")).string());
    Linked.Reference = InProcess;
    Out << "\n" << ClassName << "  (in process: " << Cell(InProcess, false) << ")\n";
    Broken += Judged("over the link at time scale " + ScaleText(Scale), Linked,
                     LinkViolations(Linked, LinkBudget(InProcess.Record, Linked.Run.Record, Scale),
                                    ResetCommands(InProcess.Record)),
                     Out);
    if (Wire) {
      Broken += RunWireFaults(Link, Script, InProcess, Linked, Out);
    }
    Out << std::flush;
  }
  Out << "\n"
      << Checks.size() << " checks over the link, " << Broken << " violations\n"
      << "cells: P0 passed, W4 passed with instrument errors, F1 failed, E2 ended without a "
         "verdict, X3 error; ! broke a rule\n";
  return Broken;
}

}  // namespace solvane::faultmatrix
