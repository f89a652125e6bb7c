#pragma once

// Scripted answers shared by the lamp and filter check tests.

#include <cstdint>
#include <string>

#include "platform/instrument/OpticsReplies.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {

// GetAllInstrumentStates with the given lamp byte.
inline TLinkReply LampStates(std::int64_t LampByte, std::int64_t LoadingState = 2) {
  TLinkReply R;
  R.Set("LoadingState", LoadingState)
      .Set("LampState", LampByte)
      .Set("SystemState", std::int64_t{0});
  return R;
}

// GetInstrumentSystemData item 1: the instrument software version.
inline TLinkReply SoftwareVersion(const std::string& Version) {
  TLinkReply R;
  R.Set("Number", std::int64_t{0}).Set("Value", Version);
  return R;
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
