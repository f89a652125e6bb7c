#include "tools/faultmatrix/ProcessRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace solvane::faultmatrix {

namespace {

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

}  // namespace

TProcessEnd RunProcess(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& LogFile, std::chrono::seconds Guard,
                       std::optional<TSignalAt> Signal) {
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
  const auto Started = std::chrono::steady_clock::now();
  const auto GiveUp = Started + Guard;
  TProcessEnd End;
  int Status = 0;
  while (waitpid(Child, &Status, WNOHANG) == 0) {
    if (Signal && std::chrono::steady_clock::now() > Started + Signal->After) {
      kill(Child, Signal->Signal);
      Signal.reset();
    }
    if (std::chrono::steady_clock::now() > GiveUp) {
      kill(Child, SIGKILL);
      waitpid(Child, &Status, 0);
      End.HangGuard = true;
      return End;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(Status)) {
    End.Exit = WEXITSTATUS(Status);
  } else if (WIFSIGNALED(Status)) {
    End.Signal = WTERMSIG(Status);
  }
  return End;
}

}  // namespace solvane::faultmatrix
