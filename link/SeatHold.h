#pragma once

// The driver's seat held: a session's Hold stream, kept open until it is
// cancelled or breaks. The seat is the session's for as long as the stream is
// open; destroying the hold closes it.
//
// Nothing waits on the stream between commands: a thread of its own looks a
// few times a second at what came for the connection without waiting for it
// (the keep-alive's pings), so that a reply to a command wakes the thread that
// waits for it and no other.

#include <grpcpp/grpcpp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "instrument.grpc.pb.h"

namespace solvane::wire {

namespace v1 = ::solvane::instrument::v1;

class TSeatHold {
 public:
  // Throws ERemoteError when the instrument does not confirm the hold.
  TSeatHold(v1::Instrument::Stub& Stub, const std::string& Token, const std::string& Session);
  ~TSeatHold();
  TSeatHold(const TSeatHold&) = delete;
  TSeatHold& operator=(const TSeatHold&) = delete;

 private:
  // Takes one completion of the stream before Until; false when none came.
  template <class TUntil>
  bool Collect(const TUntil& Until);
  void Look(std::stop_token Stop);
  grpc::Status Close();

  grpc::ClientContext FContext;
  grpc::CompletionQueue FQueue;
  std::unique_ptr<grpc::ClientAsyncReader<v1::HoldEvent>> FReader;
  v1::HoldEvent FEvent;
  bool FReading = false;
  std::mutex FMutex;
  std::condition_variable_any FBeat;
  std::jthread FThread;
};

}  // namespace solvane::wire
