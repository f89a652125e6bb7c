#include "engine/InstrumentErrors.h"

#include <algorithm>

namespace solvane::engine {

namespace {
// "answered with its error flag" of "answered with its error flag (code 5)":
// errors of one command are told apart by kind, not by their details.
std::string KindOf(const std::string& What) {
  return What.substr(0, std::min(What.find(" ("), What.find(':')));
}
}  // namespace

void TInstrumentErrors::Take(const TCommandEvent& Event) {
  std::lock_guard G(FMutex);
  switch (Event.Kind) {
    case TCommandEvent::TKind::Start:
      if (Event.Id != TRecordingLink::NoId) {
        FStarted[Event.Id] = Event.Command;
      }
      break;
    case TCommandEvent::TKind::WaitTimedOut:
      FUnanswered[Event.Id] = Event.Fault;
      break;
    case TCommandEvent::TKind::Answered:
      FUnanswered.erase(Event.Id);
      break;
    case TCommandEvent::TKind::Fault:
      Count(CommandOf(Event), Event.Fault);
      break;
    default:
      break;
  }
}

std::string TInstrumentErrors::CommandOf(const TCommandEvent& Event) const {
  const auto Known = FStarted.find(Event.Id);
  return !Event.Command.empty()    ? Event.Command
         : Known != FStarted.end() ? Known->second
                                   : "WaitForResponse";
}

void TInstrumentErrors::Count(const std::string& Command, const std::string& What) {
  const auto Same = std::find_if(FErrors.begin(), FErrors.end(), [&](const TInstrumentError& E) {
    return E.Command == Command && KindOf(E.What) == KindOf(What);
  });
  if (Same != FErrors.end()) {
    ++Same->Count;
  } else {
    FErrors.push_back({Command, What, 1});
  }
}

void TInstrumentErrors::Alarm(const std::string& What) {
  std::lock_guard G(FMutex);
  Count("", What);
}

void TInstrumentErrors::Clear() {
  std::lock_guard G(FMutex);
  FErrors.clear();
  FUnanswered.clear();
}

std::vector<TInstrumentError> TInstrumentErrors::Errors() {
  std::lock_guard G(FMutex);
  for (const auto& [Id, What] : FUnanswered) {
    TCommandEvent Event;
    Event.Id = Id;
    Count(CommandOf(Event), What);
  }
  FUnanswered.clear();
  return FErrors;
}

}  // namespace solvane::engine
