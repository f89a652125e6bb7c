#pragma once

// An instrument's service history on the station: the trend report of the
// history, at /history/SERIAL, with a bar back to the station and a script that
// loads the page again when the station keeps a new visit of the instrument.

#include <chrono>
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

// A history page is read from the store on a worker of its own, never on the
// threads that answer the station's requests: a request waits for it at most
// HistoryReplyWait and is otherwise answered that the history is busy (503,
// Retry-After HistoryRetryAfter). At most MaxHistoryReads are under way or
// queued at once; a further request is answered busy at once. A read the
// request stopped waiting for ends within the store's own time-outs.
inline constexpr std::chrono::seconds HistoryReplyWait{2};
inline constexpr std::chrono::seconds HistoryRetryAfter{10};
inline constexpr std::size_t MaxHistoryReads = 2;

// The refusal of a request that needs no store: a station without a history,
// a serial that is not addressable; none for a request the store answers.
std::optional<THistoryAnswer> HistoryRefusal(const std::optional<history::THistoryOptions>& History,
                                             const std::string& Serial);

// The page of Serial from the store History names; KeptRun is the last run the
// station kept before the store was read (the page loads again only for a later one).
THistoryAnswer HistoryAnswer(const std::optional<history::THistoryOptions>& History,
                             const std::string& Serial, int KeptRun);

// The answer while the history does not answer promptly (503); Why says how
// it came to wait: "it did not answer within 2 s".
THistoryAnswer HistoryBusy(const std::string& Why);

}  // namespace solvane::server
