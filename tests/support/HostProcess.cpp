#include "tests/support/HostProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#ifndef SOLVANE_HOST_PROGRAM
#error "SOLVANE_HOST_PROGRAM must name the solvane program"
#endif

namespace solvane::test {

TBackgroundHost::TBackgroundHost(std::vector<std::string> Args)
    : TBackgroundHost(SOLVANE_HOST_PROGRAM, std::move(Args)) {}

TBackgroundHost::TBackgroundHost(const std::string& Program, std::vector<std::string> Args) {
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    return;
  }
  Args.insert(Args.begin(), Program);
  FChild = fork();
  if (FChild == 0) {
    dup2(Pipe[1], STDOUT_FILENO);
    dup2(Pipe[1], STDERR_FILENO);
    close(Pipe[0]);
    std::vector<char*> Argv;
    for (auto& A : Args) {
      Argv.push_back(A.data());
    }
    Argv.push_back(nullptr);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  close(Pipe[1]);
  FOutput = fdopen(Pipe[0], "r");
}

TBackgroundHost::~TBackgroundHost() {
  if (FChild > 0) {
    kill(FChild, SIGKILL);
    Wait();
  }
  if (FOutput != nullptr) {
    std::fclose(FOutput);
  }
}

bool TBackgroundHost::ReadUntil(const std::regex& Pattern, std::smatch& Groups, std::string& Seen) {
  char Line[4096];
  while (FOutput != nullptr && std::fgets(Line, sizeof Line, FOutput) != nullptr) {
    FLine = Line;
    if (std::regex_search(FLine, Groups, Pattern)) {
      return true;
    }
    Seen += FLine;
  }
  return false;
}

int TBackgroundHost::Stop(int Signal) {
  kill(FChild, Signal);
  return Wait();
}

int TBackgroundHost::Wait() {
  int Status = 0;
  waitpid(std::exchange(FChild, -1), &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

std::string SourcePath(const std::string& Relative) {
  return std::string(SOLVANE_SOURCE_DIR) + "/" + Relative;
}

std::vector<nlohmann::json> THostRun::Events(const std::string& Kind) const {
  std::vector<nlohmann::json> Out;
  for (const auto& E : Record) {
    if (E.value("event", "") == Kind) {
      Out.push_back(E);
    }
  }
  return Out;
}

std::vector<std::string> THostRun::Notifications() const {
  std::vector<std::string> Out;
  for (const auto& E : Events("notify")) {
    const auto& V = E["value"];
    Out.push_back(E["name"].get<std::string>() + "=" +
                  (V.is_string() ? V.get<std::string>() : V.dump()));
  }
  return Out;
}

std::vector<std::string> THostRun::CommandTexts(const std::string& Prefix) const {
  std::vector<std::string> Out;
  for (const auto& E : Events("command")) {
    const std::string Name = E["name"];
    if (Name.rfind(Prefix, 0) == 0) {
      Out.push_back(Name + E["args"].dump());
    }
  }
  return Out;
}

namespace {
bool RecordShows(const std::string& RecordFile, const std::string& Event) {
  std::ifstream Record(RecordFile);
  const std::string Wanted = "{\"event\":\"" + Event + "\"";
  for (std::string Line; std::getline(Record, Line);) {
    if (Line.rfind(Wanted, 0) == 0) {
      return true;
    }
  }
  return false;
}

THostRun Run(const std::vector<std::string>& Args, bool WithRecord, const std::string& AfterEvent,
             int Signal, std::string WatchedFile = {}) {
  char Template[] = "/tmp/solvane-test-XXXXXX";
  const char* Dir = mkdtemp(Template);
  if (Dir == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  const std::string RecordFile = std::string(Dir) + "/record.jsonl";
  const std::string OutputFile = std::string(Dir) + "/output.txt";
  if (WatchedFile.empty()) {
    WatchedFile = RecordFile;
  }

  std::vector<std::string> Argv = {SOLVANE_HOST_PROGRAM};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  if (WithRecord) {
    Argv.push_back("--record");
    Argv.push_back(RecordFile);
  }

  const pid_t Child = fork();
  if (Child == 0) {
    std::FILE* Out = std::freopen(OutputFile.c_str(), "w", stdout);
    if (Out == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0) {
      _exit(127);
    }
    std::FILE* In = std::freopen("/dev/null", "r", stdin);
    (void)In;
    if (chdir(Dir) != 0) {
      _exit(127);
    }
    std::vector<char*> CArgs;
    for (auto& A : Argv) {
      CArgs.push_back(A.data());
    }
    CArgs.push_back(nullptr);
    execv(CArgs[0], CArgs.data());
    _exit(127);
  }
  THostRun Run;
  int Status = 0;
  bool Reaped = false;
  if (!AfterEvent.empty()) {
    // Looks at the record every few milliseconds until the event shows up or the
    // program ends by itself.
    while (!Reaped) {
      Reaped = waitpid(Child, &Status, WNOHANG) == Child;
      if (!Reaped && RecordShows(WatchedFile, AfterEvent)) {
        kill(Child, Signal);
        break;
      }
      usleep(5000);
    }
  }
  if (!Reaped) {
    waitpid(Child, &Status, 0);
  }
  Run.Exit = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);

  std::ifstream Output(OutputFile);
  Run.Output.assign(std::istreambuf_iterator<char>(Output), {});
  std::ifstream Record(RecordFile);
  for (std::string Line; std::getline(Record, Line);) {
    Run.Record.push_back(nlohmann::json::parse(Line));
  }
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Dir)) {
    const auto Path = Entry.path();
    if (Entry.is_regular_file() && Path != RecordFile && Path != OutputFile) {
      Run.Left.push_back(Path.lexically_relative(Dir).string());
    }
  }
  std::sort(Run.Left.begin(), Run.Left.end());
  std::filesystem::remove_all(Dir);
  return Run;
}
}  // namespace

THostRun RunHost(const std::vector<std::string>& Args, bool WithRecord) {
  return Run(Args, WithRecord, "", 0);
}

THostRun RunHostAndSignal(const std::vector<std::string>& Args, const std::string& AfterEvent,
                          int Signal) {
  return Run(Args, true, AfterEvent, Signal);
}

THostRun RunHostAndSignalWhen(const std::vector<std::string>& Args, const std::string& WatchedFile,
                              const std::string& AfterEvent, int Signal) {
  return Run(Args, false, AfterEvent, Signal, WatchedFile);
}

}  // namespace solvane::test
