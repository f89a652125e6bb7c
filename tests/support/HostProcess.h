#pragma once

// Runs the solvane program as the engineer would and collects what it did:
// exit code, output, and the record it wrote.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace solvane::test {

struct THostRun {
  int Exit = -1;
  std::string Output;  // standard output and error, interleaved
  std::vector<nlohmann::json> Record;

  // Events of one kind, in order.
  std::vector<nlohmann::json> Events(const std::string& Kind) const;
  // "notify" events as "Name=value" (text values bare, others as JSON).
  std::vector<std::string> Notifications() const;
};

// Arguments after "solvane"; "--record" is added when WithRecord is set. Standard
// input is empty, so a run without --answers ends at its first question.
THostRun RunHost(const std::vector<std::string>& Args, bool WithRecord = true);

// The same, sending Signal to the program once its record shows an event of kind
// AfterEvent.
THostRun RunHostAndSignal(const std::vector<std::string>& Args, const std::string& AfterEvent,
                          int Signal);

// The same for a program that writes its records elsewhere (a visit folder):
// Signal goes once WatchedFile shows an event of kind AfterEvent.
THostRun RunHostAndSignalWhen(const std::vector<std::string>& Args, const std::string& WatchedFile,
                              const std::string& AfterEvent, int Signal);

// A file in the source tree.
std::string SourcePath(const std::string& Relative);

}  // namespace solvane::test
