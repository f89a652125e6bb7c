#pragma once

// Checks over the instrument link: each check once against `solvane instrument
// serve`, and faults of the link itself (refused, dropped mid-command, dropped
// and back, an answer past its time-out, the instrument restarted between two
// commands, the client killed mid-command), each judged by the run's record,
// what the instrument's server said and how the processes ended.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/faultmatrix/FaultMatrix.h"
#include "tools/faultmatrix/ProcessRun.h"

namespace solvane::faultmatrix {

enum class TWireKind { Refused, Dropped, DroppedThenBack, LateAnswer, Restarted, ClientLost };

// One wire fault of one check. The command it acts at is the Sent-th command
// line of the healthy run's record (Command's call Call, time-out TimeOutMs).
struct TWireCase {
  TWireKind Kind = TWireKind::Refused;
  std::string Command;
  int Call = 0;
  int Sent = 0;
  double TimeOutMs = 0;
  double GapMs = 0;  // the pause from this command's answer to the next command, in clock ms

  bool operator==(const TWireCase&) const = default;
};

// "dropped while TCtrl.Read (call 2, command 5) is under way"
std::string WireCaseText(const TWireCase& Case);

// The cases of a check from its healthy run: refused; dropped at the first and
// at the middle command the check sends before any reset that waits 10 s or more
// for its answer; dropped then back, and an answer past the time-out, at the
// middle one; restarted in the longest pause between two commands; the client
// killed at the first long command.
std::vector<TWireCase> WireCasesOf(const std::vector<nlohmann::json>& Healthy);

// The scenario the served instrument starts with: a drop and a client killed
// find their command under way (its answer comes half its time-out late), a
// late answer comes 5 s past it.
nlohmann::json WireScenario(const nlohmann::json& Scenario, const TWireCase& Case);

// How a run over the link ended, with what the judge compares it to.
struct TLinkRunEnd {
  TRunEnd Run;
  std::string Output;                // the program's output
  std::string Address;               // host:port the run was given
  std::vector<TProcessEnd> Servers;  // each server stopped with SIGTERM
  std::optional<TRunEnd> Reference;  // the run it must equal: in process, or healthy over the link
  // With the client killed: whether the server said it brought the instrument
  // to rest, and what the next client's run printed.
  bool RestSaid = false;
  std::string NextOutput;
};

// Broken rules of a check's run over the link without a fault (Case none) or
// with a wire fault. HealthyReset: ResetCheck's commands in the healthy run.
std::vector<std::string> LinkViolations(const TLinkRunEnd& End, double BudgetMs,
                                        const std::vector<std::string>& HealthyReset,
                                        const std::optional<TWireCase>& Case = std::nullopt);

// What the server logs, and the next client is told, once a lost client's
// instrument is at rest.
const char* RestLine();

// How many lines a record file holds so far after its Command-th command line;
// -1 before that line (a run's record, read while it runs).
int LinesAfterCommand(const std::string& RecordFile, int Command);

}  // namespace solvane::faultmatrix
