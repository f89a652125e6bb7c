#pragma once

// Where an instrument listens and how a client names it: "HOST:PORT" over TCP,
// named "grpc://HOST:PORT", or "unix:PATH", a socket on this machine that only
// its owner may connect to, named as it is.

#include <string>
#include <string_view>

namespace solvane::wire {

inline constexpr std::string_view UnixScheme = "unix:";
inline constexpr std::string_view UrlScheme = "grpc://";

inline bool IsLocalSocket(std::string_view Address) {
  return Address.starts_with(UnixScheme);
}

inline std::string ClientUrl(const std::string& Address) {
  return IsLocalSocket(Address) ? Address : std::string(UrlScheme) + Address;
}

}  // namespace solvane::wire
