#pragma once

// The solvane program as a child process: one run with a wall-clock guard, or a
// background process (an instrument served) that goes on while runs talk to it.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace solvane::faultmatrix {

struct TProcessEnd {
  std::optional<int> Exit;  // none: ended by a signal or by the guard
  int Signal = 0;
  bool HangGuard = false;
};

// Called every few milliseconds while a run goes on, with the run's process id
// and how long it has run.
using TMeanwhile = std::function<void(pid_t Child, std::chrono::milliseconds Running)>;

// Sends Signal to the run once it has run for After.
TMeanwhile SignalAfter(int Signal, std::chrono::milliseconds After);

// Runs Program with Args, standard input empty, standard output and error into
// LogFile; calls Meanwhile while it runs; kills it when it is still running after Guard.
TProcessEnd RunProcess(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& LogFile, std::chrono::seconds Guard,
                       const TMeanwhile& Meanwhile = {});

// A program left running in the background, its output going to LogFile;
// killed (SIGKILL) when still running as the object goes.
class TBackgroundProcess {
 public:
  TBackgroundProcess(const std::string& Program, const std::vector<std::string>& Args,
                     std::string LogFile);
  ~TBackgroundProcess();
  TBackgroundProcess(const TBackgroundProcess&) = delete;
  TBackgroundProcess& operator=(const TBackgroundProcess&) = delete;

  // Waits up to Within for a line of the output that Pattern matches; none
  // when the program ended or the time passed first.
  std::optional<std::smatch> AwaitLine(const std::regex& Pattern, std::chrono::seconds Within);
  // Signals the program and waits up to Within for it to end; SIGKILL after that
  // (HangGuard set). A program that ended already is not signalled: how it ended.
  TProcessEnd Stop(int Signal, std::chrono::seconds Within);
  bool Running();

 private:
  std::string FLogFile;
  std::string FLine;  // the line the last match refers to
  pid_t FChild = -1;
  TProcessEnd FEnd;  // once reaped
};

}  // namespace solvane::faultmatrix
