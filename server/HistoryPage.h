#pragma once

// An instrument's service history on the station: the trend report of the
// history, at /history/SERIAL, with a bar back to the station and to the fleet
// and a script that loads the page again when the station keeps a new visit of
// the instrument. The fleet, at /fleet, links each instrument's history page.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "history/Fleet.h"
#include "history/HistoryCommand.h"

namespace solvane::server {

inline constexpr std::string_view HistoryPath = "/history/";
inline constexpr std::string_view FleetPath = "/fleet";
using history::IsAddressableSerial;
using history::MaxSerialLength;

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

// What a request for /fleet asks: ?customer=NAME&site=NAME&due-within=N&all=1,
// and the station's instrument it was made for (?instrument=NAME), which the
// page's links keep.
struct TFleetRequest {
  std::optional<std::string> Customer;
  std::optional<std::string> Site;
  std::optional<std::string> DueWithin;  // months, as given
  bool All = false;
  std::optional<std::string> Instrument;
};

// The refusal of a fleet request that needs no store: a station without a
// history, a number of months that is none; none for one the store answers.
std::optional<THistoryAnswer> FleetRefusal(const std::optional<history::THistoryOptions>& History,
                                           const TFleetRequest& Request);

// The fleet's page from the store History names: the first page of
// FleetPageSize instruments unless the request asks for all.
THistoryAnswer FleetAnswer(const std::optional<history::THistoryOptions>& History,
                           const TFleetRequest& Request);

// The answer while the history does not answer promptly (503); Why says how
// it came to wait: "it did not answer within 2 s".
THistoryAnswer HistoryBusy(const std::string& Why);

}  // namespace solvane::server
