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
// kept after the one the page shows; the stream carries the station object only.
constexpr const char* LiveScript = R"(
(function () {
  var bar = document.getElementById("station-bar");
  var live = document.getElementById("station-live");
  var serial = bar.dataset.serial;
  var shown = Number(bar.dataset.keptRun);
  var events = new EventSource("/api/events?only=station");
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

constexpr std::string_view PolicyMeta = "<meta http-equiv=\"Content-Security-Policy\"";

// Puts Text before the first Marker in Html, or at its end without one.
void InsertBefore(std::string& Html, std::string_view Marker, const std::string& Text) {
  const std::size_t At = Html.find(Marker);
  Html.insert(At == std::string::npos ? Html.size() : At, Text);
}

THistoryAnswer Refusal(int Status, const std::string& Text) {
  return {Status, TJson{{"error", Text}}.dump(), "application/json", ""};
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

std::string StationHistoryPage(std::string TrendHtml, const std::string& Serial, int KeptRun) {
  if (const std::size_t Meta = TrendHtml.find(PolicyMeta); Meta != std::string::npos) {
    const std::size_t End = TrendHtml.find('>', Meta);
    TrendHtml.erase(Meta, End == std::string::npos ? End : End - Meta + 1);
  }
  InsertBefore(TrendHtml, "</head>", std::string("<style>") + BarStyle + "</style>\n");
  const std::string Bar =
      "<nav class=\"station-bar\" id=\"station-bar\" data-serial=\"" + report::EscapeHtml(Serial) +
      "\" data-kept-run=\"" + std::to_string(KeptRun) +
      "\"><a href=\"/\">&larr; Station</a><span id=\"station-live\">Connecting to the "
      "station&hellip;</span></nav>\n";
  const std::size_t Body = TrendHtml.find("<body>");
  TrendHtml.insert(Body == std::string::npos ? 0 : Body + 6, "\n" + Bar);
  InsertBefore(TrendHtml, "</body>", std::string("<script>") + LiveScript + "</script>\n");
  return TrendHtml;
}

THistoryAnswer HistoryAnswer(const std::optional<history::THistoryOptions>& History,
                             const std::string& Serial, int KeptRun) {
  if (!History) {
    return Refusal(404, "this station keeps no service history (it was started with --no-history)");
  }
  if (!IsAddressableSerial(Serial)) {
    return Refusal(400, "a serial number here is 1 to " + std::to_string(MaxSerialLength) +
                            " letters, digits, '-', '_' or '.'");
  }
  try {
    const auto Store = history::OpenHistory(history::HistoryLocation(History->Location));
    if (Store->Visits(Serial).empty()) {
      return Refusal(404, "the service history " + Store->Where() +
                              " holds no visit of the instrument " + Serial);
    }
    const std::string Html = StationHistoryPage(
        history::TrendReportHtml(history::ReadInstrumentHistory(*Store, Serial)), Serial, KeptRun);
    return {200, Html, "text/html; charset=utf-8", HistoryPagePolicy(Html)};
  } catch (const history::EHistoryError& E) {
    return Refusal(503, std::string("the service history cannot be read: ") + E.what());
  }
}

}  // namespace solvane::server
