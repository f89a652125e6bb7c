#pragma once

// The instrument link: the one narrow seam through which every command of the
// command layer travels. A command name and its arguments go in; response fields,
// an exception, or no answer come out. The simulated instrument, the scripted
// fakes of the tests and the command recorder all sit here.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace solvane {

// One argument or result value on the link.
using TLinkValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::int64_t>>;
using TLinkArgs = std::vector<TLinkValue>;

// Time-outs are whole seconds of clock time, as the command layer takes them.
inline constexpr int DefaultTimeOut = 30;

struct TLinkRequest {
  std::string Command;  // class-qualified: "TCtrlBlockThermoCycler.GetInternalState"
  TLinkArgs Args;
  int TimeOut = DefaultTimeOut;  // ignored for asynchronous starts
  std::stop_token Stop;          // ends a wait early when the job is being torn down
};

// The status every response starts with.
struct TCommonResp {
  bool ErrorFlag = false;
  int ErrorCode = 0;
  std::string ErrorText;
};

struct TLinkReply {
  TCommonResp Common;
  std::vector<std::pair<std::string, TLinkValue>> Fields;  // in the order the device sends them
  // How long the instrument itself took to answer, in ms of its own clock;
  // negative when it does not say (the link's own delay is the rest).
  double InstrumentMs = -1;

  TLinkReply& Set(const std::string& Name, TLinkValue Value);
};

// A command raised: the device refused it, or the link failed.
class ECommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No answer within the command's time-out.
class ECommandTimeOut : public ECommandError {
 public:
  using ECommandError::ECommandError;
};

// The job is being torn down; the worker unwinds without a verdict.
class EJobAborted : public std::runtime_error {
 public:
  EJobAborted() : std::runtime_error("the check was aborted") {}
};

class IInstrumentLink {
 public:
  virtual ~IInstrumentLink() = default;
  // Sends a command and blocks until its answer, a failure, or its time-out.
  virtual TLinkReply Call(const TLinkRequest& Request) = 0;
  // Starts a command and returns its id at once.
  virtual int CallAsync(const TLinkRequest& Request) = 0;
  // Waits up to TimeOut seconds of clock time for the answer of an asynchronous command.
  virtual TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) = 0;
};

// The link value as JSON-ish text, for traces and error messages.
std::string LinkValueToText(const TLinkValue& Value);

}  // namespace solvane
