#include "server/AccessGuard.h"

#include <gtest/gtest.h>

#include <set>

namespace solvane::server {
namespace {

const std::string Token(64, 'a');
const std::string Other = std::string(63, 'a') + "b";
const TAccessPolicy Loopback{Token, "127.0.0.1", 8123};
const TAccessPolicy Everywhere{Token, "0.0.0.0", 8123};

TAccessRequest Get() {
  TAccessRequest R;
  R.Method = "GET";
  R.Host = "127.0.0.1:8123";
  R.Cookie = "theme=dark; " + TokenCookie(8123) + "=" + Token;
  return R;
}

TAccessRequest Post() {
  TAccessRequest R = Get();
  R.Method = "POST";
  R.Origin = "http://127.0.0.1:8123";
  R.ContentType = "application/json; charset=utf-8";
  R.BodyBytes = 20;
  return R;
}

struct TCase {
  const char* Name;
  TAccessRequest Request;
  TAccess Expected;
  const TAccessPolicy* Policy = &Loopback;
};

template <class TChange>
TAccessRequest With(TAccessRequest R, TChange Change) {
  Change(R);
  return R;
}

std::vector<TCase> Cases() {
  using R = TAccessRequest;
  return {
      {"page with its cookie", Get(), TAccess::Allow},
      {"token in the header", With(Get(), [](R& r) { r.Cookie.reset(), r.TokenHeader = Token; }),
       TAccess::Allow},
      {"localhost names the loopback", With(Get(), [](R& r) { r.Host = "localhost:8123"; }),
       TAccess::Allow},
      {"no token at all", With(Get(), [](R& r) { r.Cookie.reset(); }), TAccess::NoToken},
      {"a token one digit off", With(Get(), [](R& r) { r.Cookie = "solvane_token_8123=" + Other; }),
       TAccess::NoToken},
      {"a longer token", With(Get(), [](R& r) { r.Cookie = "solvane_token_8123=" + Token + "a"; }),
       TAccess::NoToken},
      {"the cookie of a station on another port",
       With(Get(), [](R& r) { r.Cookie = "solvane_token_8124=" + Token; }), TAccess::NoToken},
      {"the link with the token", With(Get(), [](R& r) { r.Cookie.reset(), r.QueryToken = Token; }),
       TAccess::SetCookie},
      {"a link with a wrong token",
       With(Get(), [](R& r) { r.Cookie.reset(), r.QueryToken = Other; }), TAccess::NoToken},
      {"the link's token does not make a POST",
       With(Post(), [](R& r) { r.Cookie.reset(), r.QueryToken = Token; }), TAccess::NoToken},
      {"a foreign name (DNS rebinding)", With(Get(), [](R& r) { r.Host = "evil.example:8123"; }),
       TAccess::ForeignHost},
      {"another port", With(Get(), [](R& r) { r.Host = "127.0.0.1:8124"; }), TAccess::ForeignHost},
      {"no Host", With(Get(), [](R& r) { r.Host.reset(); }), TAccess::ForeignHost},
      {"two Hosts", With(Get(), [](R& r) { r.Repeated = "Host"; }), TAccess::Malformed},
      {"two Hosts, though the first is the station's",
       With(Post(), [](R& r) { r.Repeated = "Host", r.Cookie.reset(); }), TAccess::Malformed},
      {"Host checked before the token",
       With(Get(), [](R& r) { r.Host = "evil.example:8123", r.Cookie.reset(); }),
       TAccess::ForeignHost},
      {"POST from the page", Post(), TAccess::Allow},
      {"POST from another site", With(Post(), [](R& r) { r.Origin = "http://evil.example"; }),
       TAccess::ForeignOrigin},
      {"POST from another port", With(Post(), [](R& r) { r.Origin = "http://127.0.0.1:9000"; }),
       TAccess::ForeignOrigin},
      {"POST with Origin null", With(Post(), [](R& r) { r.Origin = "null"; }),
       TAccess::ForeignOrigin},
      {"POST without Origin or token header", With(Post(), [](R& r) { r.Origin.reset(); }),
       TAccess::ForeignOrigin},
      {"POST of a tool: token header, no Origin",
       With(Post(), [](R& r) { r.Origin.reset(), r.Cookie.reset(), r.TokenHeader = Token; }),
       TAccess::Allow},
      {"POST of a form", With(Post(), [](R& r) { r.ContentType = "text/plain"; }),
       TAccess::NotJson},
      {"POST without a type", With(Post(), [](R& r) { r.ContentType.reset(); }), TAccess::NotJson},
      {"POST of 64 KiB", With(Post(), [](R& r) { r.BodyBytes = MaxBodyBytes; }), TAccess::Allow},
      {"POST over 64 KiB", With(Post(), [](R& r) { r.BodyBytes = MaxBodyBytes + 1; }),
       TAccess::TooLarge},
      {"any interface: an address", With(Get(), [](R& r) { r.Host = "192.168.1.20:8123"; }),
       TAccess::Allow, &Everywhere},
      {"any interface: an IPv6 address", With(Get(), [](R& r) { r.Host = "[fe80::1]:8123"; }),
       TAccess::Allow, &Everywhere},
      {"any interface: a name", With(Get(), [](R& r) { r.Host = "evil.example:8123"; }),
       TAccess::ForeignHost, &Everywhere},
  };
}

TEST(AccessGuard, DecidesEachRequestByTokenHostOriginAndBody) {
  for (const auto& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    const TAccessDecision Decision = CheckAccess(Case.Request, *Case.Policy);
    EXPECT_EQ(Decision.Access, Case.Expected);
    EXPECT_EQ(Decision.Text.empty(),
              Case.Expected == TAccess::Allow || Case.Expected == TAccess::SetCookie)
        << "a refusal says why";
  }
}

TEST(AccessGuard, FindsTheCookieAmongOthers) {
  const std::string Name = TokenCookie(8123);
  EXPECT_EQ(CookieValue("a=1; solvane_token_8123=xyz; b=2", Name), "xyz");
  EXPECT_EQ(CookieValue("solvane_token_8124=abc; solvane_token_8123=xyz", Name), "xyz");
  EXPECT_EQ(CookieValue("xsolvane_token_8123=xyz", Name), std::nullopt);
  EXPECT_EQ(CookieValue("", Name), std::nullopt);
  EXPECT_EQ(CookieValue(";;=;", Name), std::nullopt);
}

TEST(AccessGuard, TokensAreFreshHexAndTheCookieStaysWithThePage) {
  std::set<std::string> Seen;
  for (int I = 0; I < 20; ++I) {
    const std::string T = NewToken();
    EXPECT_EQ(T.size(), 64U);
    EXPECT_EQ(T.find_first_not_of("0123456789abcdef"), std::string::npos);
    Seen.insert(T);
  }
  EXPECT_EQ(Seen.size(), 20U);
  const std::string Cookie = TokenCookieHeader("t", 8123);
  EXPECT_EQ(Cookie.rfind("solvane_token_8123=t;", 0), 0U) << "the cookie names its station's port";
  EXPECT_NE(Cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(Cookie.find("SameSite=Strict"), std::string::npos);
}

}  // namespace
}  // namespace solvane::server
