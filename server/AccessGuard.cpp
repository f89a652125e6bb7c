#include "server/AccessGuard.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace solvane::server {

namespace {

std::string Trim(const std::string& S) {
  const auto B = S.find_first_not_of(" \t");
  return B == std::string::npos ? "" : S.substr(B, S.find_last_not_of(" \t") - B + 1);
}

// An address written as numbers ("192.168.1.5", "[fe80::1]"): no name a foreign
// DNS server could point here.
bool IsAddressLiteral(const std::string& Name) {
  if (Name.size() > 2 && Name.front() == '[' && Name.back() == ']') {
    return Name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == Name.size() - 1;
  }
  return !Name.empty() && Name.find_first_not_of("0123456789.") == std::string::npos;
}

// The Host values that name the station: its address with the port. A station
// on every interface is named by whatever address of the machine the engineer
// typed: any address written as numbers, but no name.
bool OwnHost(const std::string& Host, const TAccessPolicy& Policy) {
  const std::string Port = ":" + std::to_string(Policy.Port);
  if (Host.size() <= Port.size() || Host.compare(Host.size() - Port.size(), Port.size(), Port)) {
    return false;
  }
  const std::string Name = Host.substr(0, Host.size() - Port.size());
  if (Policy.ListenHost == "0.0.0.0" || Policy.ListenHost == "::") {
    return IsAddressLiteral(Name);
  }
  const bool Loopback = Policy.ListenHost == "127.0.0.1" || Policy.ListenHost == "::1";
  return Name == Policy.ListenHost || Name == "[" + Policy.ListenHost + "]" ||
         (Loopback && Name == "localhost");
}

bool HasToken(const TAccessRequest& R, const TAccessPolicy& Policy) {
  if (R.TokenHeader && SameSecret(*R.TokenHeader, Policy.Token)) {
    return true;
  }
  const auto Cookie = R.Cookie ? CookieValue(*R.Cookie, TokenCookie(Policy.Port)) : std::nullopt;
  return Cookie && SameSecret(*Cookie, Policy.Token);
}

bool IsJson(const std::optional<std::string>& ContentType) {
  if (!ContentType) {
    return false;
  }
  const std::string Type = Trim(ContentType->substr(0, ContentType->find(';')));
  return Type == "application/json";
}

TAccessDecision Refuse(TAccess Access, std::string Text) {
  return {Access, std::move(Text)};
}

}  // namespace

TAccessDecision CheckAccess(const TAccessRequest& R, const TAccessPolicy& Policy) {
  // Two values of one header may be read differently by whatever stands between
  // the browser and the station: the request is refused rather than guessed at.
  if (!R.Repeated.empty()) {
    return Refuse(TAccess::Malformed, "a request names its " + R.Repeated + " once");
  }
  if (!R.Host || !OwnHost(*R.Host, Policy)) {
    return Refuse(TAccess::ForeignHost, "this station answers only to its own address");
  }
  const bool Get = R.Method == "GET" || R.Method == "HEAD";
  if (Get && R.QueryToken && SameSecret(*R.QueryToken, Policy.Token)) {
    return {TAccess::SetCookie, ""};
  }
  if (!HasToken(R, Policy)) {
    return Refuse(TAccess::NoToken,
                  "open the address that `solvane serve` printed (it carries the access token)");
  }
  if (Get) {
    return {};
  }
  if (R.Origin ? *R.Origin != "http://" + *R.Host : !R.TokenHeader) {
    return Refuse(TAccess::ForeignOrigin, "requests that change the station come from its page");
  }
  if (R.BodyBytes > MaxBodyBytes) {
    return Refuse(TAccess::TooLarge, TooLargeText);
  }
  if (!IsJson(R.ContentType)) {
    return Refuse(TAccess::NotJson, "the request's body is JSON (Content-Type: application/json)");
  }
  return {};
}

int StatusOf(TAccess Access) {
  switch (Access) {
    case TAccess::Allow:
      return 200;
    case TAccess::SetCookie:
      return 303;
    case TAccess::NoToken:
      return 401;
    case TAccess::ForeignHost:
    case TAccess::ForeignOrigin:
      return 403;
    case TAccess::NotJson:
      return 415;
    case TAccess::TooLarge:
      return 413;
    case TAccess::Malformed:
      return 400;
  }
  return 403;
}

std::optional<std::string> CookieValue(const std::string& Header, const std::string& Name) {
  std::size_t At = 0;
  while (At <= Header.size()) {
    const std::size_t End = std::min(Header.find(';', At), Header.size());
    const std::string Pair = Trim(Header.substr(At, End - At));
    const auto Eq = Pair.find('=');
    if (Eq != std::string::npos && Trim(Pair.substr(0, Eq)) == Name) {
      return Trim(Pair.substr(Eq + 1));
    }
    At = End + 1;
  }
  return std::nullopt;
}

bool SameSecret(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) {
    return false;
  }
  unsigned char Diff = 0;
  for (std::size_t I = 0; I < A.size(); ++I) {
    Diff = static_cast<unsigned char>(Diff | (A[I] ^ B[I]));
  }
  return Diff == 0;
}

std::string NewToken() {
  std::array<unsigned char, 32> Bytes{};
  std::size_t Got = 0;
  while (Got < Bytes.size()) {
    const auto N = getrandom(Bytes.data() + Got, Bytes.size() - Got, 0);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      throw std::runtime_error("the system gives no random bytes for the access token");
    }
    Got += static_cast<std::size_t>(N);
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Token;
  for (const unsigned char B : Bytes) {
    Token += Hex[B >> 4];
    Token += Hex[B & 0x0F];
  }
  return Token;
}

std::string TokenCookie(int Port) {
  return "solvane_token_" + std::to_string(Port);
}

std::string TokenCookieHeader(const std::string& Token, int Port) {
  return TokenCookie(Port) + "=" + Token + "; HttpOnly; SameSite=Strict; Path=/";
}

}  // namespace solvane::server
