#pragma once

// The conformance run of an instrument driver: what `solvane instrument verify`
// tries of a driver, promise by promise, and how it judges what it sees. A
// driver is any gRPC server of the instrument contract (link/instrument.proto).
//
// It never commands more than the checks do: each command goes with the
// arguments and the time-out a check sent it with (learnt from a dry run of
// the checks on the simulator, TChecksSend), none that changes what the
// instrument keeps (its calibration data, counters, stored acquisitions) is
// sent, and the run ends with the instrument brought to rest as a reset would.
//
//   const TConformance Result = Verify({Url, Token, "solvane instrument verify"}, Sent);
//   for (const auto& F : Result.Findings) std::cout << VerdictName(F.Verdict) << ...

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"

namespace solvane::conformance {

// One command as a check sends it.
struct TSentCommand {
  std::string Command;
  TLinkArgs Args;
  int TimeOut = DefaultTimeOut;  // a call's; a started command's is its longest wait
  bool Started = false;          // an asynchronous command: Start, then Wait
  // A started command: how long its answer took to reach the checks (from its
  // start to the wait that got it), in ms of the simulator's clock.
  double TookMs = 0;
};

// What the checks send, as a dry run of every check saw it: each command once,
// as first sent and in that order, and each check's commands.
struct TChecksSend {
  std::vector<TSentCommand> Commands;
  std::map<std::string, std::set<std::string>> CommandsOf;  // check -> its commands
};

enum class TVerdict { Kept, Broken, NotOffered, NotTried };
// "kept", "broken", "not offered", "not tried".
const char* VerdictName(TVerdict Verdict);

// How one promise went, and what was seen of it.
struct TFinding {
  std::string Promise;
  TVerdict Verdict = TVerdict::NotTried;
  std::string Seen;
};

struct TDriver {
  std::string Url;  // grpc://HOST:PORT or unix:PATH
  std::string Token;
  std::string Client;  // who drives, as a second client is told
  // How the driver is restarted (a program and its arguments, run without a
  // shell); empty: the restart is not tried.
  std::vector<std::string> Restart = {};
};

// No promise could be tried: nothing answers at the URL, or it refuses the
// token. The message says which.
class ENotReached : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TConformance {
  std::string Description;          // the driver's own line
  std::vector<std::string> Offers;  // as declared; empty: every command
  std::vector<TFinding> Findings;   // a promise each, in the order tried
  // The checks whose commands are all offered, and the others with the
  // commands they need that are not.
  std::vector<std::string> ChecksAllowed;
  std::map<std::string, std::vector<std::string>> ChecksNotAllowed;
  // Whether every promise tried was kept.
  bool Kept() const;
};

// The promises a run tries, besides one for each command of the contract: a
// row of the table in Conformance.cpp each.
struct TPromiseText {
  const char* Name;
  const char* Exercises;
  const char* Judges;
};
std::vector<TPromiseText> Promises();
// The name of the promise that Command answers by the contract.
std::string CommandPromise(const std::string& Command);

// Whether the run sends Command when the checks do: not when it changes what
// the instrument keeps.
bool SendsWhenChecksDo(const std::string& Command);

// Tries every promise of the driver. Throws ENotReached when no promise could be
// tried.
TConformance Verify(const TDriver& Driver, const TChecksSend& Sent);

}  // namespace solvane::conformance
