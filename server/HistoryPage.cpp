#include "server/HistoryPage.h"

#include <httplib.h>

#include <charconv>

#include "history/FleetReport.h"
#include "history/TrendReport.h"
#include "report/Escape.h"
#include "server/ContentPolicy.h"
#include "server/StationBoard.h"

namespace solvane::server {

namespace {

constexpr const char* BarStyle = R"(
nav.station-bar { display: flex; flex-wrap: wrap; gap: .3em 1.2em; align-items: baseline;
  padding: .3em 0 .5em; margin-bottom: .6em; border-bottom: 1px solid #ccc; }
nav.station-bar a { font-weight: 600; }
nav.station-bar span { color: #555; }
@media print { nav.station-bar { display: none; } }
)";

// Loads the page again once the station announces a visit of this instrument
// kept after the one the page shows; the stream carries the station object only,
// from the station of the instrument the page's address names.
constexpr const char* LiveScript = R"(
(function () {
  var bar = document.getElementById("station-bar");
  var live = document.getElementById("station-live");
  var serial = bar.dataset.serial;
  var shown = Number(bar.dataset.keptRun);
  // The station of the instrument the page came from (the address names it when the station has several).
  var instrument = new URLSearchParams(location.search).get("instrument");
  var events = new EventSource("/api/events?only=station" +
      (instrument ? "&instrument=" + encodeURIComponent(instrument) : ""));
  events.addEventListener("station", function (event) {
    var run = JSON.parse(event.data).run;
    var history = run && run.history;
    live.textContent = "Live: a visit the station keeps of this instrument shows here at once";
    if (history && history.kept && history.serial === serial && run.id > shown) {
      events.close();
      live.textContent = "A new visit was kept: loading it";
      location.reload();
    }
  });
  events.onerror = function () {
    live.textContent = "Not connected to the station: reload the page to see new visits";
  };
})();
)";

THistoryAnswer Refusal(int Status, const std::string& Text) {
  return {Status, TJson{{"error", Text}}.dump(), "application/json", ""};
}

// The station's bar and live script around the trend report: the report's own
// content policy (which forbids every fetch) gives way to the one the station
// serves with it.
history::TTrendPageFrame StationFrame(const std::string& Serial, int KeptRun) {
  const std::string Bar =
      "<nav class=\"station-bar\" id=\"station-bar\" data-serial=\"" + report::EscapeHtml(Serial) +
      "\" data-kept-run=\"" + std::to_string(KeptRun) +
      "\"><a href=\"/\">&larr; Station</a><a href=\"" + std::string(FleetPath) +
      "\" id=\"fleet-link\">Fleet</a><span id=\"station-live\">Connecting to the "
      "station&hellip;</span></nav>\n";
  return {BarStyle, Bar, LiveScript, false};
}

// Path with the request's instrument (and Params) as its query.
std::string AtStation(const std::string& Path, const TFleetRequest& Request,
                      httplib::Params Params = {}) {
  if (Request.Instrument) {
    Params.emplace("instrument", *Request.Instrument);
  }
  return Params.empty() ? Path : httplib::append_query_params(Path, Params);
}

// The months of ?due-within=, when they are a whole number from 0 to 1200.
std::optional<int> MonthsOf(const std::string& Text) {
  int Months = -1;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Months);
  const bool Whole = Error == std::errc() && End == Text.data() + Text.size();
  return Whole && Months >= 0 && Months <= 1200 ? std::optional(Months) : std::nullopt;
}

history::TFleetQuery FleetQueryOf(const TFleetRequest& R) {
  history::TFleetQuery Q{R.Customer, R.Site, std::nullopt, std::nullopt};
  if (R.DueWithin) {
    Q.DueBy = history::DayMonthsAfter(history::TodayUtc(), *MonthsOf(*R.DueWithin));
  }
  if (!R.All) {
    Q.Limit = history::FleetPageSize;
  }
  return Q;
}

// The fleet's links at the station: each instrument's history page, and the
// whole fleet read as this page was.
history::TFleetLinks StationLinks(const TFleetRequest& R) {
  httplib::Params Every = {{"all", "1"}};
  for (const auto& [Name, Value] :
       {std::pair{"customer", R.Customer}, {"site", R.Site}, {"due-within", R.DueWithin}}) {
    if (Value) {
      Every.emplace(Name, *Value);
    }
  }
  return {[R](const std::string& Serial) -> std::optional<std::string> {
            const auto Address = HistoryAddress(Serial);
            return Address ? std::optional(AtStation(*Address, R)) : std::nullopt;
          },
          AtStation(std::string(FleetPath), R, Every)};
}

history::TTrendPageFrame FleetFrame(const TFleetRequest& R) {
  const std::string Bar = "<nav class=\"station-bar\" id=\"station-bar\"><a href=\"" +
                          report::EscapeHtml(AtStation("/", R)) + "\">&larr; Station</a></nav>\n";
  return {BarStyle, Bar, "", false};
}

}  // namespace

std::optional<std::string> HistoryAddress(const std::string& Serial) {
  return IsAddressableSerial(Serial) ? std::optional(std::string(HistoryPath) + Serial)
                                     : std::nullopt;
}

std::optional<THistoryAnswer> HistoryRefusal(const std::optional<history::THistoryOptions>& History,
                                             const std::string& Serial) {
  if (!History) {
    return Refusal(404, "this station keeps no service history (it was started with --no-history)");
  }
  if (!IsAddressableSerial(Serial)) {
    return Refusal(400, "a serial number here is 1 to " + std::to_string(MaxSerialLength) +
                            " letters, digits, '-', '_' or '.'");
  }
  return std::nullopt;
}

std::optional<THistoryAnswer> FleetRefusal(const std::optional<history::THistoryOptions>& History,
                                           const TFleetRequest& Request) {
  if (!History) {
    return Refusal(404, "this station keeps no service history (it was started with --no-history)");
  }
  if (Request.DueWithin && !MonthsOf(*Request.DueWithin)) {
    return Refusal(400, "due-within is a number of months from 0 to 1200");
  }
  return std::nullopt;
}

THistoryAnswer FleetAnswer(const std::optional<history::THistoryOptions>& History,
                           const TFleetRequest& Request) {
  if (auto Refused = FleetRefusal(History, Request)) {
    return std::move(*Refused);
  }
  try {
    const history::TFleetQuery Query = FleetQueryOf(Request);
    history::TFleetPage Page;
    try {
      Page = history::OpenHistory(history::HistoryLocation(History->Location),
                                  history::TStoreAccess::Read)
                 ->Fleet(Query);
    } catch (const history::EHistoryNoStore&) {
      // Nothing kept yet: a fleet of none.
    }
    const std::string Html =
        history::FleetHtml(Page, Query, StationLinks(Request), FleetFrame(Request));
    return {200, Html, "text/html; charset=utf-8", ReportPolicy(Html)};
  } catch (const history::EHistoryError& E) {
    return Refusal(503, std::string("the service history cannot be read: ") + E.what());
  }
}

THistoryAnswer HistoryBusy(const std::string& Why) {
  return Refusal(503, "the service history is busy: " + Why +
                          " (another session may hold it locked); try again in a moment");
}

THistoryAnswer HistoryAnswer(const std::optional<history::THistoryOptions>& History,
                             const std::string& Serial, int KeptRun) {
  if (auto Refused = HistoryRefusal(History, Serial)) {
    return std::move(*Refused);
  }
  try {
    const auto Store = history::OpenHistory(history::HistoryLocation(History->Location),
                                            history::TStoreAccess::Read);
    if (Store->Visits(Serial, 0).Empty()) {
      return Refusal(404, "the service history " + Store->Where() +
                              " holds no visit of the instrument " + Serial);
    }
    const std::string Html = history::TrendReportHtml(
        history::ReadInstrumentHistory(*Store, Serial), StationFrame(Serial, KeptRun));
    return {200, Html, "text/html; charset=utf-8", HistoryPagePolicy(Html)};
  } catch (const history::EHistoryNoStore&) {
    return Refusal(404, "the service history holds no visit of the instrument " + Serial +
                            ": nothing was kept in it yet");
  } catch (const history::EHistoryError& E) {
    return Refusal(503, std::string("the service history cannot be read: ") + E.what());
  }
}

}  // namespace solvane::server
