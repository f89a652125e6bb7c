#pragma once

// Runs the solvane program as the engineer would and collects what it did:
// exit code, output, and the record it wrote.

#include <sys/types.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace solvane::test {

struct THostRun {
  int Exit = -1;
  std::string Output;  // standard output and error, interleaved
  std::vector<nlohmann::json> Record;
  // The files the program left in its current folder (a temporary one of its
  // own), as paths relative to it: a run's record in the folder it names.
  std::vector<std::string> Left;

  // Events of one kind, in order.
  std::vector<nlohmann::json> Events(const std::string& Kind) const;
  // "notify" events as "Name=value" (text values bare, others as JSON).
  std::vector<std::string> Notifications() const;
  // The commands the program sent whose names start with Prefix, each as its
  // name followed by its arguments as JSON: "TModuleLamp.SwitchOn[130]".
  std::vector<std::string> CommandTexts(const std::string& Prefix = "") const;
};

// Arguments after "solvane"; "--record" is added when WithRecord is set. Standard
// input is empty, so a run without --answers ends at its first question. The
// program runs in a temporary folder, removed afterwards.
THostRun RunHost(const std::vector<std::string>& Args, bool WithRecord = true);

// The same, sending Signal to the program once its record shows an event of kind
// AfterEvent.
THostRun RunHostAndSignal(const std::vector<std::string>& Args, const std::string& AfterEvent,
                          int Signal);

// The same for a program that writes its records elsewhere (a visit folder):
// Signal goes once WatchedFile shows an event of kind AfterEvent.
THostRun RunHostAndSignalWhen(const std::vector<std::string>& Args, const std::string& WatchedFile,
                              const std::string& AfterEvent, int Signal);

// The program in a process of its own that goes on while the test talks to it
// (a station, an instrument), its output read as it comes; killed at the end.
class TBackgroundHost {
 public:
  // Arguments after "solvane".
  explicit TBackgroundHost(std::vector<std::string> Args);
  // Another program (a path) and its arguments: an instrument's driver.
  TBackgroundHost(const std::string& Program, std::vector<std::string> Args);
  ~TBackgroundHost();
  TBackgroundHost(const TBackgroundHost&) = delete;
  TBackgroundHost& operator=(const TBackgroundHost&) = delete;

  // Reads the output up to the first line Pattern matches (its groups in Groups);
  // the lines before it go to Seen. False when the output ends first.
  bool ReadUntil(const std::regex& Pattern, std::smatch& Groups, std::string& Seen);
  // Signals the program and returns its exit status (128 + signal when it died of one).
  int Stop(int Signal);
  pid_t Pid() const { return FChild; }

 private:
  int Wait();

  pid_t FChild = -1;
  std::FILE* FOutput = nullptr;
  std::string FLine;  // the line Groups refer to
};

// A file in the source tree.
std::string SourcePath(const std::string& Relative);

}  // namespace solvane::test
