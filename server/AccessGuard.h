#pragma once

// Who may use the station: every request carries the token the station printed
// when it started (as its cookie or a header), names the station's own address in
// Host (a page that a foreign name resolves to here is refused) and, when it
// changes anything, comes from the station's own page (Origin). Pure functions,
// so every rule is tested on its own.

#include <cstddef>
#include <optional>
#include <string>

#include "server/RequestLimits.h"

namespace solvane::server {

inline constexpr const char* TokenHeader = "X-Solvane-Token";
inline constexpr const char* PageHeader = "X-Solvane-Page";
inline constexpr const char* TooLargeText = "the request is larger than 64 KiB";

// The token's cookie names the station's port: cookies are shared by every
// port of a host, so a second station does not overwrite the first one's.
std::string TokenCookie(int Port);

// What the guard looks at of a request; headers that are absent are none.
struct TAccessRequest {
  std::string Method;  // "GET", "POST", ...
  std::optional<std::string> Host;
  std::optional<std::string> Origin;
  std::optional<std::string> Cookie;       // the whole Cookie header
  std::optional<std::string> TokenHeader;  // X-Solvane-Token
  std::optional<std::string> QueryToken;   // ?token=
  std::optional<std::string> ContentType;
  std::size_t BodyBytes = 0;
  // A header the decision rests on that came more than once ("Host"); empty: none.
  std::string Repeated;
};

// What the station expects: its token and the Host values that name it.
struct TAccessPolicy {
  std::string Token;
  std::string ListenHost;  // as it listens, e.g. "127.0.0.1"
  int Port = 0;
};

enum class TAccess {
  Allow,
  SetCookie,  // a GET with the right ?token=: set the cookie, redirect without it
  NoToken,    // 401
  ForeignHost,
  ForeignOrigin,
  NotJson,    // 415
  TooLarge,   // 413
  Malformed,  // 400: a header the decision rests on came twice
};

struct TAccessDecision {
  TAccess Access = TAccess::Allow;
  std::string Text;  // why it is refused, for the engineer
};

TAccessDecision CheckAccess(const TAccessRequest& Request, const TAccessPolicy& Policy);

// The HTTP status of a decision (200 for Allow, 303 for SetCookie).
int StatusOf(TAccess Access);

// The value of cookie Name in a Cookie header, or none.
std::optional<std::string> CookieValue(const std::string& Header, const std::string& Name);

// Equal strings, compared in time that does not depend on where they differ.
bool SameSecret(const std::string& A, const std::string& B);

// 32 random bytes from the operating system, as 64 hex digits. Throws when the
// system gives none.
std::string NewToken();

// The Set-Cookie header that carries the token: HttpOnly, SameSite=Strict.
std::string TokenCookieHeader(const std::string& Token, int Port);

}  // namespace solvane::server
