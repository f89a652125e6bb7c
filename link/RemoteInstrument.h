#pragma once

// An instrument in another process, reached over the instrument contract
// (link/instrument.proto): an instrument link like any other. Commands behave as
// in process: the device's errors and time-outs raise ECommandError and
// ECommandTimeOut with the instrument's own texts, the error flag travels in the
// common status, and a stopped wait raises EJobAborted at once. Time-outs are the
// instrument's clock, which runs at the time scale agreed at Connect.
//
//   auto Instrument = TRemoteInstrument::Connect("grpc://127.0.0.1:50051",
//                                                {Token, 0, "solvane run on bench-3"});
//   TCommandChannel Channel(*Instrument);

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"

namespace solvane {

struct TRemoteOptions {
  std::string Token;
  // Instrument seconds per real second the host runs at; 0 takes the instrument's.
  double TimeScale = 0;
  // Who drives, as a second client is told: "solvane run on host X".
  std::string ClientName;
  // How long the view an answer carried is shown before Look asks again.
  std::chrono::milliseconds LookFreshFor{100};
  // Where the token came from, for the message when it is refused: "FILE".
  std::string TokenFrom = {};
};

// Connecting failed; the message says why in words an engineer understands.
class ERemoteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// HOST:PORT of an instrument URL, or the local socket's unix:PATH as it is;
// throws ERemoteError for a URL that is neither, or one that carries credentials.
std::string InstrumentTarget(const std::string& Url);

class TRemoteInstrument final : public IInstrumentLink {
 public:
  // Url "grpc://HOST:PORT" (the scheme may be left out). Takes the driver's seat;
  // throws ERemoteError when nothing listens there, the token is refused, the
  // seat is taken (by whom, since when) or the time scales differ (both factors).
  // Gives up after a few seconds.
  static std::unique_ptr<TRemoteInstrument> Connect(const std::string& Url, TRemoteOptions Options);
  // Frees the seat.
  ~TRemoteInstrument() override;
  TRemoteInstrument(const TRemoteInstrument&) = delete;
  TRemoteInstrument& operator=(const TRemoteInstrument&) = delete;

  TLinkReply Call(const TLinkRequest& Request) override;
  int CallAsync(const TLinkRequest& Request) override;
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override;

  // The agreed time scale.
  double TimeScale() const;
  // The most by which the link and the programs at its ends delayed one
  // command since the last call, in ms of instrument time: the round trip times
  // the time scale, less what the instrument said it took itself. Commands
  // whose answer does not say are left out.
  double TakeDelay();
  // As given to Connect.
  const std::string& Url() const;
  // The instrument's own one-line description.
  const std::string& Description() const;
  // What the instrument said happened to it before this client connected (the
  // last client's seat ended, and it was brought to rest); empty: nothing.
  const std::string& Notice() const;
  // The commands the instrument answers when it answers only part of the
  // contract, sorted; empty: every command. Any other is refused before it is
  // sent (ECommandError naming it).
  const std::vector<std::string>& Offers() const;
  // The engineer's hands of a simulated instrument ("plate:", "ABC"). Throws
  // std::invalid_argument for an argument the action does not take,
  // ECommandError otherwise (an instrument without hands, a broken link).
  void Hand(const std::string& Token, const std::string& Argument);
  // What an engineer would see on the instrument, as JSON text: the view the
  // last answer carried while it is fresh, else asked for.
  std::string Look();

 private:
  class TImpl;
  // Only Connect can name it.
  struct TPass {
    explicit TPass() = default;
  };

 public:
  TRemoteInstrument(TPass, std::unique_ptr<TImpl> Impl);

 private:
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace solvane
