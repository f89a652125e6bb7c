#pragma once

// The instrument server's front door: it listens and accepts connections
// itself, and hands each one it admits to the server, so that nobody reaching
// it can make it unreachable for the others.
// - A peer (an address; every local socket counts as one) holds at most
//   PerPeer connections, and the server at most Total, before any of them has
//   shown a token.
// - A connection over either bound, or one that arrives while the process is
//   out of open files, is taken and closed at once after one line of text that
//   starts with RefusalPrefix and says why; it never waits in the queue.
// - Accepting goes on once connections close and files are free again.
// A connection counts until whoever it was handed to closes it.
//
//   TConnectionGate Gate("127.0.0.1:0", {}, [&](int Fd) { Serve(Fd); }, Log);

#include <functional>
#include <memory>
#include <string>

namespace solvane {

// What a refused connection reads before it is closed, then the reason and a
// line end.
inline constexpr const char* RefusalPrefix = "refused by the instrument server: ";

struct TGateLimits {
  // Connections one peer may hold.
  int PerPeer = 16;
  // Connections in all; 0: as many as the open-file limit leaves room for.
  int Total = 0;
};

class TConnectionGate {
 public:
  // Listens on Address ("HOST:PORT", "[HOST]:PORT", port 0 for a free one, or
  // "unix:PATH"); throws std::runtime_error naming it when it cannot. Admit owns
  // each fd it is given; Log hears what the gate did on its own.
  TConnectionGate(const std::string& Address, TGateLimits Limits, std::function<void(int Fd)> Admit,
                  std::function<void(const std::string&)> Log);
  // Stops accepting and closes the listening sockets.
  ~TConnectionGate();
  TConnectionGate(const TConnectionGate&) = delete;
  TConnectionGate& operator=(const TConnectionGate&) = delete;

  // The address as bound: "HOST:PORT" with the port taken, or "unix:PATH".
  std::string Address() const;
  // Stops accepting; later connections are refused by the system.
  void Stop();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Why a connection to Address ("HOST:PORT" or "unix:PATH") is not served, as
// a client learns by trying one: the gate's reason when it refuses, "nothing
// listens there" when nobody does; empty when the connection is taken.
std::string WhyNotAdmitted(const std::string& Address);

// Raises this process's soft limit of open files to its hard limit (at most
// 65536); returns the soft limit in force afterwards.
long RaiseOpenFileLimit();

}  // namespace solvane
