#pragma once

// Scripted answers shared by the lamp and filter check tests.

#include <cstdint>
#include <string>

#include "platform/instrument/OpticsReplies.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {

// GetAllInstrumentStates with the given lamp byte.
inline TLinkReply LampStates(std::uint8_t LampByte, std::uint8_t LoadingState = 2) {
  return ToLinkReply(
      TInstrumentStatesReply{}.WithLoadingState(LoadingState).WithLampState(LampByte));
}

// GetInstrumentSystemData item 1: the instrument software version.
inline TLinkReply SoftwareVersion(const std::string& Version) {
  return ToLinkReply(TSystemDataReply{0, Version});
}

inline void ScriptSoftware(TScriptedLink& Link, const std::string& Version) {
  Link.Reply("TModuleDataServer.GetInstrumentSystemData", SoftwareVersion(Version));
}

inline TLinkReply ErrorReply(int Code = 9, const std::string& Text = "device error") {
  TLinkReply R;
  R.Common = {true, Code, Text};
  return R;
}

}  // namespace solvane::test
