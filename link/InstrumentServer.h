#pragma once

// An instrument link served over the network by the instrument contract
// (link/instrument.proto): one driving client at a time, every request with the
// access token. The served link answers each command as it would in process;
// the server carries the answer, the device's raised error or its time-out to
// the client, and ends the wait of a command whose client is gone. When a
// seat ends, the instrument is brought to rest, and the next client told so.
//
//   TInstrumentServer Server({Instrument, Scale, "simulated instrument, seed 1"},
//                            {"127.0.0.1:0", Token});
//   std::cout << Server.Address() << "\n";
//   Server.Wait();

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"

namespace solvane {

struct TServedInstrument {
  IInstrumentLink& Link;
  // Instrument seconds per real second; a client must agree to it.
  double TimeScale = 1.0;
  // One line about the instrument, told to the client at Connect.
  std::string Description;
  // The engineer's hands of a simulated instrument; empty: it has none. Throws
  // std::invalid_argument for an argument the action does not take. Runs under
  // the instrument's own locking (the function takes care of it).
  std::function<void(const std::string& Token, const std::string& Argument)> Hand;
  // What an engineer would see on the instrument, as JSON text; empty: "{}".
  std::function<std::string()> Look;
  // Brings the instrument to rest as a reset would, once the seat of its
  // driving client has ended (the client gone, its hold closed or never
  // opened); returns what it did, for the log and the next client. Empty: the
  // instrument needs nothing.
  std::function<std::string()> Rest;
  // The commands it answers, when it answers only part of the contract (a
  // driver for some of an instrument's parts); told to the client at Connect,
  // and any other command refused. Empty: every command of the contract.
  std::vector<std::string> Offers = {};
};

struct TInstrumentServerOptions {
  // HOST:PORT to listen on; port 0 takes a free one.
  std::string Address = "127.0.0.1:0";
  // The access token every request must carry; must not be empty.
  std::string Token;
  // Where the server says what it did on its own (a seat given up, the
  // instrument brought to rest), a line at a time; empty: nowhere.
  std::function<void(const std::string&)> Log;
};

class TInstrumentServer {
 public:
  // Listens at once; throws std::runtime_error naming the address when it cannot,
  // std::invalid_argument without a token.
  TInstrumentServer(TServedInstrument Instrument, TInstrumentServerOptions Options);
  // Shuts down.
  ~TInstrumentServer();
  TInstrumentServer(const TInstrumentServer&) = delete;
  TInstrumentServer& operator=(const TInstrumentServer&) = delete;

  // "HOST:PORT" as bound.
  std::string Address() const;
  // The driving client's name; empty when nobody drives.
  std::string Driver() const;
  // Blocks until Shutdown.
  void Wait();
  // Ends the waits of running commands, frees the seat and stops listening.
  void Shutdown();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace solvane
