#include "tools/faultmatrix/ProcessRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace solvane::faultmatrix {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds PollEvery{2};

// Only what is safe between fork and exec in a threaded program happens here.
[[noreturn]] void ExecChild(const char* Program, char* const* Argv, const char* LogFile) {
  const int In = open("/dev/null", O_RDONLY);
  const int Log = open(LogFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (In < 0 || Log < 0 || dup2(In, STDIN_FILENO) < 0 || dup2(Log, STDOUT_FILENO) < 0 ||
      dup2(Log, STDERR_FILENO) < 0) {
    _exit(127);
  }
  execv(Program, Argv);
  _exit(127);
}

pid_t Spawn(const std::string& Program, const std::vector<std::string>& Args,
            const std::string& LogFile) {
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const auto& A : Args) {
    Argv.push_back(const_cast<char*>(A.c_str()));
  }
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child < 0) {
    throw std::runtime_error("cannot start " + Program);
  }
  if (Child == 0) {
    ExecChild(Program.c_str(), Argv.data(), LogFile.c_str());
  }
  return Child;
}

TProcessEnd EndOf(int Status) {
  TProcessEnd End;
  if (WIFEXITED(Status)) {
    End.Exit = WEXITSTATUS(Status);
  } else if (WIFSIGNALED(Status)) {
    End.Signal = WTERMSIG(Status);
  }
  return End;
}

// Reaps Child once it ends, calling Meanwhile while it runs; kills it at GiveUp.
TProcessEnd Reap(pid_t Child, Clock::time_point GiveUp, const TMeanwhile& Meanwhile) {
  const auto Started = Clock::now();
  int Status = 0;
  while (waitpid(Child, &Status, WNOHANG) == 0) {
    const auto Now = Clock::now();
    if (Now > GiveUp) {
      kill(Child, SIGKILL);
      waitpid(Child, &Status, 0);
      TProcessEnd End;
      End.HangGuard = true;
      return End;
    }
    if (Meanwhile) {
      Meanwhile(Child, std::chrono::duration_cast<std::chrono::milliseconds>(Now - Started));
    }
    std::this_thread::sleep_for(PollEvery);
  }
  return EndOf(Status);
}

}  // namespace

TMeanwhile SignalAfter(int Signal, std::chrono::milliseconds After) {
  return [Signal, After, Sent = false](pid_t Child, std::chrono::milliseconds Running) mutable {
    if (!Sent && Running > After) {
      kill(Child, Signal);
      Sent = true;
    }
  };
}

TProcessEnd RunProcess(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& LogFile, std::chrono::seconds Guard,
                       const TMeanwhile& Meanwhile) {
  return Reap(Spawn(Program, Args, LogFile), Clock::now() + Guard, Meanwhile);
}

TBackgroundProcess::TBackgroundProcess(const std::string& Program,
                                       const std::vector<std::string>& Args, std::string LogFile)
    : FLogFile(std::move(LogFile)) {
  std::ofstream(FLogFile, std::ios::trunc);  // nothing of an earlier run is read as this one's
  FChild = Spawn(Program, Args, FLogFile);
}

TBackgroundProcess::~TBackgroundProcess() {
  if (FChild > 0) {
    kill(FChild, SIGKILL);
    waitpid(FChild, nullptr, 0);
  }
}

bool TBackgroundProcess::Running() {
  int Status = 0;
  if (FChild > 0 && waitpid(FChild, &Status, WNOHANG) == FChild) {
    FChild = -1;
    FEnd = EndOf(Status);
  }
  return FChild > 0;
}

std::optional<std::smatch> TBackgroundProcess::AwaitLine(const std::regex& Pattern,
                                                         std::chrono::seconds Within) {
  const auto GiveUp = Clock::now() + Within;
  std::ifstream Log;
  std::string Partial;
  while (Clock::now() < GiveUp) {
    const bool WasRunning = Running();  // before reading, so nothing written last is missed
    if (!Log.is_open()) {
      Log.open(FLogFile);  // the program makes the file once it starts
    }
    for (std::string Piece; std::getline(Log, Piece);) {
      if (Log.eof()) {  // a line still being written: read on from its start next time
        Partial += Piece;
        break;
      }
      FLine = std::exchange(Partial, {}) + Piece;
      if (std::smatch Match; std::regex_search(FLine, Match, Pattern)) {
        return Match;
      }
    }
    if (!WasRunning) {
      return std::nullopt;
    }
    Log.clear();
    std::this_thread::sleep_for(PollEvery);
  }
  return std::nullopt;
}

TProcessEnd TBackgroundProcess::Stop(int Signal, std::chrono::seconds Within) {
  if (Running()) {
    kill(FChild, Signal);
    FEnd = Reap(std::exchange(FChild, -1), Clock::now() + Within, {});
  }
  return FEnd;
}

}  // namespace solvane::faultmatrix
