#pragma once

// The lamp's state as the lamp panel and the lamp exchange read it: the lamp byte
// of the resource server's instrument-state report, unmasked, and its display word.

#include <cstdint>
#include <string>

#include "platform/instrument/Commands.h"
#include "platform/instrument/Replies.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

// One GetAllInstrumentStates through R; the lamp byte as the instrument sends it.
inline std::uint8_t ReadLampState(const TModuleResourceServer& Server, TResponseObject& R) {
  Server.GetAllInstrumentStates(R, DefaultTimeOut);
  return ReplyOf<TInstrumentStatesReply>(R).LampState();
}

}  // namespace solvane
