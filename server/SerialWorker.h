#pragma once

// One thread of its own that runs the jobs posted to it one at a time, in the
// order posted, so that whoever posts never waits for them: the station's
// reads of the service history for its pages, and its keeping of visits.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace solvane::server {

class TSerialWorker {
 public:
  // What becomes of the jobs still queued when the worker goes: run to their
  // end (each bounded by its own time-outs), or dropped unrun.
  enum class TAtEnd { RunQueued, DropQueued };

  // At most Limit jobs are held, the one running included.
  TSerialWorker(std::size_t Limit, TAtEnd AtEnd);
  // Lets the job under way end, does with the queued ones what AtEnd says,
  // and joins the thread.
  ~TSerialWorker();
  TSerialWorker(const TSerialWorker&) = delete;
  TSerialWorker& operator=(const TSerialWorker&) = delete;

  // Queues Job, which must not throw; false (and Job dropped) when the worker
  // holds Limit jobs already.
  bool Post(std::function<void()> Job);

 private:
  void Serve(std::stop_token Stop);

  const std::size_t FLimit;
  const TAtEnd FAtEnd;
  std::mutex FMutex;  // guards what follows
  std::condition_variable_any FChanged;
  std::deque<std::function<void()>> FJobs;
  bool FRunning = false;
  std::jthread FThread;  // last: it uses the members above
};

}  // namespace solvane::server
