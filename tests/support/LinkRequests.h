#pragma once

// Requests as a test sends them straight to the simulated instrument.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/instrument/Link.h"

namespace solvane::test {

// Command with Args, to be answered within TimeOut seconds.
inline TLinkRequest LinkRequest(std::string Command, TLinkArgs Args = {},
                                int TimeOut = DefaultTimeOut) {
  return TLinkRequest{std::move(Command), std::move(Args), TimeOut, {}};
}

// Whole-number arguments, in order.
inline TLinkArgs Ints(std::initializer_list<std::int64_t> Values) {
  TLinkArgs Args;
  for (const auto V : Values) {
    Args.emplace_back(V);
  }
  return Args;
}

}  // namespace solvane::test
