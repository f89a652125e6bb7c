#include "server/HistoryPage.h"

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
      "\"><a href=\"/\">&larr; Station</a><span id=\"station-live\">Connecting to the "
      "station&hellip;</span></nav>\n";
  return {BarStyle, Bar, LiveScript, false};
}

}  // namespace

bool IsAddressableSerial(std::string_view Serial) {
  return !Serial.empty() && Serial.size() <= MaxSerialLength && Serial != "." && Serial != ".." &&
         Serial.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
             std::string_view::npos;
}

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
