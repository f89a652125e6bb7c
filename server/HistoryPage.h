#pragma once

// An instrument's service history on the station: the trend report of the
// history, at /history/SERIAL, with a bar back to the station and a script that
// loads the page again when the station keeps a new visit of the instrument.

#include <optional>
#include <string>
#include <string_view>

#include "history/HistoryCommand.h"

namespace solvane::server {

inline constexpr std::string_view HistoryPath = "/history/";
inline constexpr std::size_t MaxSerialLength = 64;

// A serial the station puts in an address: 1 to 64 letters, digits, '-', '_' or '.'
// (not "." or ".." alone).
bool IsAddressableSerial(std::string_view Serial);

// "/history/SERIAL"; none for a serial that is not addressable.
std::optional<std::string> HistoryAddress(const std::string& Serial);

// The answer to GET /history/SERIAL: the page with its content policy, or an
// error as JSON.
struct THistoryAnswer {
  int Status = 200;
  std::string Body;
  std::string ContentType;
  std::string Policy;  // the page's content policy; empty for an error
};

// The page of Serial from the store History names; KeptRun is the last run the
// station kept before the store was read (the page loads again only for a later one).
THistoryAnswer HistoryAnswer(const std::optional<history::THistoryOptions>& History,
                             const std::string& Serial, int KeptRun);

}  // namespace solvane::server
