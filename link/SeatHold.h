#pragma once

// The driver's seat held: a session's Hold stream, read on a thread of its own
// until it is cancelled or breaks. The seat is the session's for as long as the
// stream is open; destroying the hold closes it.

#include <grpcpp/grpcpp.h>

#include <memory>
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
  grpc::ClientContext FContext;
  std::unique_ptr<grpc::ClientReader<v1::HoldEvent>> FReader;
  std::thread FThread;
};

}  // namespace solvane::wire
