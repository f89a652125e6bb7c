#pragma once

// The threads that serve an asynchronous gRPC server's completion queue.
//
// One thread at a time waits on the queue, and runs what comes out of it right
// there: a quick command is read, answered and its reply sent by one thread,
// with no hand-over between threads (each costs a wake-up on another core).
// A handler that is about to wait hands the queue over first (HandOff), and
// one that turns out to take longer than a beat has it taken over for it by a
// watch, so a long command never holds up the rest. A thread whose handler is
// done while another one polls steps back and sleeps until it is needed.
//
//   TServingThreads Threads(*Queue);   // tags on Queue are IQueueEvent*
//   ...                                // Server->Shutdown(); Queue->Shutdown();
//   Threads.Join();

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace solvane {

// What a tag on the queue stands for: an operation the library has ended.
class IQueueEvent {
 public:
  virtual ~IQueueEvent() = default;
  // Ok: whether the operation went through (false: the call or the queue ended).
  virtual void Proceed(bool Ok) = 0;
};

class TServingThreads {
 public:
  // How long a handler may keep the polling thread before another takes over.
  static constexpr std::chrono::milliseconds Beat{20};

  // Starts polling at once. MostThreads: threads at most, busy ones included,
  // far more than the commands one driving client has under way at once; past
  // that, nothing is read until one of them is done (a command ends at its
  // time-out at the latest).
  explicit TServingThreads(grpc::ServerCompletionQueue& Queue, std::size_t MostThreads = 64);
  // Joins (see Join).
  ~TServingThreads();
  TServingThreads(const TServingThreads&) = delete;
  TServingThreads& operator=(const TServingThreads&) = delete;

  // Called by a handler before it waits: another thread polls from now on.
  void HandOff();
  // Waits for the threads to drain the queue, once it has been shut down.
  void Join();

 private:
  struct TThread {
    // Since when it runs a handler it took while polling; empty: it does not.
    std::optional<std::chrono::steady_clock::time_point> BusySince;
  };
  void Serve(TThread& Own);
  void Watch(std::stop_token Stop);
  // Wakes a sleeping thread to poll, or starts one (L holds FMutex).
  void CallInAPoller();
  bool AHandlerHoldsUpPolling() const;

  grpc::ServerCompletionQueue& FQueue;
  const std::size_t FMostThreads;
  std::mutex FMutex;
  std::condition_variable FNeeded;  // a sleeping thread is wanted for polling
  std::condition_variable_any FBeat;
  std::size_t FPolling = 0;  // threads in the queue's Next or on their way to it
  std::size_t FSleeping = 0;
  std::size_t FWakeTickets = 0;  // sleeping threads asked to poll, not yet up
  std::size_t FStarting = 0;     // threads started to poll, not yet up
  bool FDrained = false;         // the queue is shut down and empty
  std::deque<TThread> FOwn;      // deque: each thread keeps a reference to its own
  std::vector<std::jthread> FThreads;
  std::jthread FWatch;  // last: it stops first
};

}  // namespace solvane
