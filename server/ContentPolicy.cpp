#include "server/ContentPolicy.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <set>

namespace solvane::server {

namespace {

// The sources of every inline element named Tag, in the order they come.
std::set<std::string> InlineSources(std::string_view Html, const std::string& Tag) {
  std::set<std::string> Sources;
  const std::string Open = "<" + Tag;
  const std::string Close = "</" + Tag + ">";
  for (std::size_t At = Html.find(Open); At != std::string_view::npos;
       At = Html.find(Open, At + 1)) {
    const std::size_t Begin = Html.find('>', At);
    const std::size_t End = Begin == std::string_view::npos ? Begin : Html.find(Close, Begin);
    if (End == std::string_view::npos) {
      break;
    }
    Sources.insert(HashSource(Html.substr(Begin + 1, End - Begin - 1)));
  }
  return Sources;
}

std::string Joined(const std::set<std::string>& Sources) {
  std::string Text;
  for (const auto& S : Sources) {
    Text += " " + S;
  }
  return Sources.empty() ? " 'none'" : Text;
}

}  // namespace

std::string HashSource(std::string_view Text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> Digest{};
  SHA256(reinterpret_cast<const unsigned char*>(Text.data()), Text.size(), Digest.data());
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> Base64{};
  EVP_EncodeBlock(Base64.data(), Digest.data(), static_cast<int>(Digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(Base64.data())) + "'";
}

std::string ReportPolicy(std::string_view Html) {
  return "default-src 'none'; style-src" + Joined(InlineSources(Html, "style")) + "; script-src" +
         Joined(InlineSources(Html, "script")) +
         "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::string HistoryPagePolicy(std::string_view Html) {
  return ReportPolicy(Html) + "; connect-src 'self'";
}

}  // namespace solvane::server
