#pragma once

// What a browser may run and fetch for what the station serves: the page runs
// only its own files; a report, one self-contained file, runs only its own
// inline style and script, named by their hashes, and fetches nothing.

#include <string>
#include <string_view>

namespace solvane::server {

inline constexpr const char* PagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src "
    "'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// The policy for the report Html: each of its inline <style> and <script>
// elements by its SHA-256, nothing else.
std::string ReportPolicy(std::string_view Html);

// The policy for an instrument's history page Html: as a report's, and it may
// open the station's event stream.
std::string HistoryPagePolicy(std::string_view Html);

// The CSP source of Text: 'sha256-<base64 of its SHA-256>'.
std::string HashSource(std::string_view Text);

}  // namespace solvane::server
