#pragma once

// The engineer's feed of one run on a thread of its own, and a signal that
// stops it: the feed of the run going, and of every run after it.

#include <mutex>
#include <optional>
#include <thread>

#include "engine/EngineerFeed.h"

namespace solvane::engine {

class TFeedThread {
 public:
  explicit TFeedThread(IClock& Clock) : FClock(Clock) {}
  TFeedThread(const TFeedThread&) = delete;
  TFeedThread& operator=(const TFeedThread&) = delete;

  // The run begins: its feed takes the source's inputs. Held: an input the run
  // before took but did not use.
  void Start(const TFeedParts& Parts, std::optional<TAnswer> Held);
  // A signal: the feed carries out nothing more (a scripted wait it carries out
  // ends too), nor does that of a run started after it. From any thread.
  void Stop();
  // The run is over: the feed stops, or with LetFinish finishes what it is
  // carrying out (a scripted wait runs its course) as time runs. Returns the
  // input it took but the run did not use.
  std::optional<TAnswer> WindDown(bool LetFinish);

 private:
  IClock& FClock;
  std::optional<TEngineerFeed> FFeed;
  std::jthread FThread;  // after the feed: it ends before the feed goes
  std::mutex FMutex;
  bool FStopped = false;
  std::stop_source FStop{std::nostopstate};  // the running feed's
};

}  // namespace solvane::engine
