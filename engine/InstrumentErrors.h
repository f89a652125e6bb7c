#pragma once

// The instrument's errors during a run: every command it answered with its
// error flag, raised or left unanswered, tallied by command and kind, so a run
// that went on past them can say so with its outcome.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Outcome.h"
#include "platform/instrument/RecordingLink.h"

namespace solvane::engine {

class TInstrumentErrors {
 public:
  // Every command event of the run, from any thread. A command whose waits
  // time out counts once nothing answered it by the time Errors() is asked.
  void Take(const TCommandEvent& Event);
  // The check showed that something failed without a command failing: its job
  // showed its error state, or it asked for an error box.
  void Alarm(const std::string& What);
  // A new run of the same check begins: the errors of the run before stay its own.
  void Clear();
  // In the order they first happened.
  std::vector<TInstrumentError> Errors();

 private:
  std::mutex FMutex;
  void Count(const std::string& Command, const std::string& What);
  std::string CommandOf(const TCommandEvent& Event) const;

  std::map<int, std::string> FStarted;     // asynchronous id -> its command
  std::map<int, std::string> FUnanswered;  // id -> why its last wait ended without an answer
  std::vector<TInstrumentError> FErrors;
};

}  // namespace solvane::engine
