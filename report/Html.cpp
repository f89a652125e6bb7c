#include "report/Html.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "framework/Properties.h"
#include "report/Escape.h"
#include "report/Series.h"
#include "report/Summary.h"
#include "report/Svg.h"

namespace solvane::report {

namespace {

constexpr const char* Style = R"(
body { font: 14px/1.4 system-ui, sans-serif; color: #1b1b1b; margin: 2em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: .3em; } h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #999; }
h3 { font-size: 1.05em; margin: 1.2em 0 .4em; }
dl.identity { display: grid; grid-template-columns: max-content auto; gap: .1em 1.2em; }
dl.identity dt { font-weight: 600; } dl.identity dd { margin: 0; }
table { border-collapse: collapse; margin: .3em 0; } th, td { border: 1px solid #bbb; padding: .15em .5em; text-align: left; vertical-align: top; }
th { background: #eee; } td.t { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.text { white-space: pre-wrap; }
.outcome { font-weight: 600; } .pass { color: #176b2c; } .fail { color: #b01c1c; }
.attention { color: #8a5300; }
dl.outcome-facts { display: grid; grid-template-columns: max-content auto; gap: .1em 1.2em; }
dl.outcome-facts dt { font-weight: 600; } dl.outcome-facts dd { margin: 0; }
ul.facts { margin: 0; padding-left: 1.2em; } td ul.facts { padding-left: 0; list-style: none; }
td ul.facts li + li { margin-top: .2em; } p.note { font-size: .9em; color: #444; }
tr.failed td { color: #b01c1c; } .mark { font-weight: 700; }
figure { margin: .5em 0; } svg.plot { width: 100%; max-width: 720px; height: auto; font-size: 12px; }
svg .frame { fill: none; stroke: #555; } svg .grid { stroke: #ddd; } svg .tick, svg .legend { fill: #333; }
svg .axis { fill: #333; font-weight: 600; } svg .title { font-weight: 700; font-size: 14px; }
svg .series { fill: none; stroke-width: 1.6; } svg .computed { stroke-dasharray: 6 4; }
svg .failed { fill: #b01c1c; }
.trace-filter label { margin-right: 1em; }
@media print {
  body { margin: 0; max-width: none; font-size: 11px; } .trace-filter { display: none; }
  section.check { break-before: page; } figure, tr { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
)";

constexpr const char* Script = R"(
(function () {
  'use strict';
  function applyFilter(section) {
    var shown = {};
    section.querySelectorAll('.trace-filter input').forEach(function (box) {
      shown[box.value] = box.checked;
    });
    section.querySelectorAll('tr[data-level]').forEach(function (row) {
      row.hidden = !shown[row.getAttribute('data-level')];
    });
  }
  document.querySelectorAll('section.check').forEach(function (section) {
    section.querySelectorAll('.trace-filter input').forEach(function (box) {
      box.addEventListener('change', function () { applyFilter(section); });
    });
    applyFilter(section);
  });
  var plots = document.querySelectorAll('svg.plot').length;
  document.body.setAttribute('data-plot-count', String(plots));
  if (String(plots) !== document.body.getAttribute('data-expected-plots')) {
    console.error('the page shows ' + plots + ' plots, not ' +
                  document.body.getAttribute('data-expected-plots'));
  }
  document.body.setAttribute('data-ready', 'yes');
})();
)";

// Nothing is fetched when the page is viewed: only inline styles and scripts run.
constexpr const char* ContentPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";

std::string Seconds(double Ms) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.3f", Ms / 1000.0);
  return Text;
}

std::string Cell(const std::string& Text, const char* Class = nullptr) {
  return std::string("<td") + (Class ? std::string(" class=\"") + Class + "\"" : "") + ">" +
         EscapeHtml(Text) + "</td>";
}

// The outcome in the colour of its severity: Word weighs it, Title is shown.
std::string OutcomeSpan(const std::string& Word, const std::string& Title) {
  return std::string("<span class=\"outcome ") + SeverityName(SeverityOf(Word)) + "\">" +
         EscapeHtml(Title) + "</span>";
}

std::string OutcomeSpan(const TRunOutcome& Run) {
  return OutcomeSpan(OutcomeWordOf(Run), OutcomeTitle(Run));
}

// One item per text; nothing when there are none.
template <typename T, typename TText>
std::string List(const std::vector<T>& Items, TText Text, const char* Class = "facts") {
  if (Items.empty()) {
    return "";
  }
  std::string Html = std::string("<ul class=\"") + Class + "\">";
  for (const auto& Item : Items) {
    Html += "<li>" + EscapeHtml(Text(Item)) + "</li>";
  }
  return Html + "</ul>";
}

std::string FailedValuesList(const std::vector<TFailedValue>& Values) {
  return List(Values, [](const TFailedValue& F) { return engine::FailedValueText(F); });
}

std::string InstrumentErrorsList(const std::vector<TInstrumentError>& Errors) {
  return List(
      Errors, [](const TInstrumentError& E) { return engine::InstrumentErrorText(E); },
      "facts attention");
}

std::string Identity(const nlohmann::json& Object, const char* Key) {
  return Object.is_object() ? FieldText(Object, Key) : "";
}

void Header(std::ostringstream& Out, const TReportHeader& H) {
  const auto Row = [&Out](const char* Name, const std::string& Value) {
    Out << "<dt>" << Name << "</dt><dd>" << EscapeHtml(Value) << "</dd>\n";
  };
  Out << "<header>\n<h1>Service report</h1>\n<dl class=\"identity\">\n";
  if (!H.Plan.empty()) {
    Row("Plan", H.Plan);
  }
  Row("Date", H.Date);
  Row("Module", Identity(H.Module, "name") + " " + Identity(H.Module, "file_version") +
                    " (product " + Identity(H.Module, "product_version") + ")");
  const std::string Scenario = Identity(H.Instrument, "scenario");
  Row("Instrument", Identity(H.Instrument, "kind"));
  Row("Scenario", Scenario.empty() ? "none (healthy instrument)" : Scenario);
  Row("Seed", Identity(H.Instrument, "seed"));
  Row("Time scale", H.TimeScale);
  Row("Locale", H.Locale);
  Out << "<dt>Outcome</dt><dd>" << OutcomeSpan(H.Outcome, H.Outcome) << "</dd>\n</dl>\n</header>\n";
}

void SummaryTable(std::ostringstream& Out, const TReport& Report) {
  Out << "<section id=\"summary\">\n<h2>Summary</h2>\n<table>\n<tr><th>#</th><th>Check</th>"
         "<th>Number</th><th>Outcome</th><th>Clock time</th><th>Failed values</th>"
         "<th>Instrument errors</th></tr>\n";
  for (const auto& C : Report.Checks) {
    Out << "<tr>" << Cell(std::to_string(C.N), "t") << "<td><a href=\"#check-" << C.N << "\">"
        << EscapeHtml(C.Title.empty() ? C.ClassName : C.Title) << "</a></td>"
        << Cell(std::to_string(C.Number), "t") << "<td>" << OutcomeSpan(C.Outcome) << "</td>"
        << Cell(DurationText(C.Outcome.DurationMs), "t") << "<td>"
        << FailedValuesList(C.Outcome.FailedValues) << "</td><td>"
        << InstrumentErrorsList(C.Outcome.InstrumentErrors) << "</td></tr>\n";
  }
  Out << "</table>\n<p class=\"note\">" << ClockTimeNote << "</p>\n</section>\n";
}

// How the check ended, as the engine gave it: the reason, the clock time, the
// failed values, the instrument's errors and the engineer's judgement.
void OutcomeFacts(std::ostringstream& Out, const TRunOutcome& Run) {
  const auto Row = [&Out](const char* Name, const std::string& Html) {
    if (!Html.empty()) {
      Out << "<dt>" << Name << "</dt><dd>" << Html << "</dd>\n";
    }
  };
  Out << "<dl class=\"outcome-facts\">\n";
  Row("Outcome", OutcomeSpan(OutcomeWordOf(Run), Run.Text.empty() ? OutcomeTitle(Run) : Run.Text));
  Row("Reason", EscapeHtml(Run.Reason));
  Row("Clock time", Run.DurationMs ? EscapeHtml(DurationText(Run.DurationMs)) : "");
  Row("Failed values", FailedValuesList(Run.FailedValues));
  Row("Instrument errors", InstrumentErrorsList(Run.InstrumentErrors));
  if (Run.Judgement) {
    Row("Judgement", EscapeHtml(JudgementWord(*Run.Judgement)));
    Row("Note", EscapeHtml(Run.Judgement->Note));
  }
  Out << "</dl>\n";
}

// Each run of a check that ran more than once on its object.
void RunsTable(std::ostringstream& Out, const std::vector<TRunOutcome>& Runs) {
  if (Runs.size() < 2) {
    return;
  }
  Out << "<h3>Runs</h3>\n<table class=\"runs\">\n<tr><th>Run</th><th>Outcome</th>"
         "<th>Clock time</th><th>Reason</th><th>Failed values</th><th>Instrument errors</th>"
         "<th>Judgement</th></tr>\n";
  for (const auto& Run : Runs) {
    Out << "<tr>" << Cell(std::to_string(Run.N), "t") << "<td>" << OutcomeSpan(Run) << "</td>"
        << Cell(DurationText(Run.DurationMs), "t") << Cell(Run.Reason) << "<td>"
        << FailedValuesList(Run.FailedValues) << "</td><td>"
        << InstrumentErrorsList(Run.InstrumentErrors) << "</td>"
        << Cell(Run.Judgement ? JudgementText(*Run.Judgement) : "") << "</tr>\n";
  }
  Out << "</table>\n";
}

// The last value of each display field; a failed one is marked.
void DisplayValues(std::ostringstream& Out, const TCheckRun& Check,
                   const std::vector<std::string>& Labels) {
  const auto Last = LastDisplayValues(Check.Events);
  if (Last.empty()) {
    return;
  }
  Out << "<h3>Display values</h3>\n<table class=\"values\">\n<tr><th>Field</th><th>Label</th>"
         "<th>Value</th><th></th></tr>\n";
  for (const auto& [Field, Value] : Last) {
    const std::string Label = Field <= static_cast<int>(Labels.size()) ? Labels[Field - 1] : "";
    Out << "<tr" << (Value.Failed ? " class=\"failed\"" : "") << ">"
        << Cell(std::to_string(Field), "t") << Cell(Label) << Cell(Value.Value)
        << "<td class=\"mark\">" << (Value.Failed ? "FAILED" : "") << "</td></tr>\n";
  }
  Out << "</table>\n";
}

// The text of an event of the instruction and message timeline; none for others.
std::optional<std::string> TimelineText(const TEvent& E) {
  const auto& F = E.Fields;
  if (E.Kind == "instruction") {
    return "#" + FieldText(F, "id") + " " + FieldText(F, "text");
  }
  if (E.Kind == "message") {
    return FieldText(F, "kind") + " " + FieldText(F, "number") + ", " + FieldText(F, "caption") +
           ": " + FieldText(F, "text");
  }
  if (E.Kind == "user" || E.Kind == "error") {
    return FieldText(F, "text");
  }
  if (E.Kind == "prompt") {
    return FieldText(F, "kind");
  }
  if (E.Kind == "answer" || E.Kind == "action") {
    return FieldText(F, "token");
  }
  if (E.Kind == "answer-error") {
    return FieldText(F, "token") + ": " + FieldText(F, "text");
  }
  if (E.Kind == EventKind::End) {
    return FieldText(F, "reason");
  }
  if (E.Kind == EventKind::Done) {
    return FieldText(F, "passed") == "true" ? "passed" : "failed";
  }
  if (E.Kind == "judgement") {
    return JudgementText(JudgementFromJson(F));
  }
  if (E.Kind == "instrument_error") {
    const std::string Command =
        F.contains("name") ? FieldText(F, "name") : "#" + FieldText(F, "id");
    return Command + " " + FieldText(F, "what");
  }
  if (E.Kind == "repeat") {
    return "run " + FieldText(F, "n");
  }
  if (E.Kind == EventKind::RunOutcome) {
    const TRunOutcome Run = RunOutcomeOf(F);
    return "run " + std::to_string(Run.N) + ": " +
           (Run.Text.empty() ? OutcomeTitle(Run) : Run.Text);
  }
  return std::nullopt;
}

void Timeline(std::ostringstream& Out, const TCheckRun& Check) {
  std::ostringstream Rows;
  for (const auto& E : Check.Events) {
    if (const auto Text = TimelineText(E)) {
      Rows << "<tr>" << Cell(Seconds(E.TimeMs), "t") << Cell(E.Kind) << Cell(*Text, "text")
           << "</tr>\n";
    }
  }
  if (!Rows.str().empty()) {
    Out << "<h3>Instructions and messages</h3>\n<table class=\"timeline\">\n<tr><th>t [s]</th>"
           "<th>Event</th><th>Text</th></tr>\n"
        << Rows.str() << "</table>\n";
  }
}

void Traces(std::ostringstream& Out, const TCheckRun& Check) {
  std::set<std::string> Levels;
  std::ostringstream Rows;
  for (const auto& E : Check.Events) {
    if (E.Kind == EventKind::Trace) {
      const std::string Level = FieldText(E.Fields, "level");
      Levels.insert(Level);
      Rows << "<tr data-level=\"" << EscapeHtml(Level) << "\">" << Cell(Seconds(E.TimeMs), "t")
           << Cell(Level, "t") << Cell(FieldText(E.Fields, "text"), "text") << "</tr>\n";
    }
  }
  if (Levels.empty()) {
    return;
  }
  Out << "<h3>Traces</h3>\n<div class=\"trace-filter\">Show levels: ";
  for (const auto& Level : Levels) {
    Out << "<label><input type=\"checkbox\" value=\"" << EscapeHtml(Level) << "\" checked> "
        << EscapeHtml(Level) << "</label>";
  }
  Out << "</div>\n<table class=\"traces\">\n<tr><th>t [s]</th><th>Level</th><th>Text</th></tr>\n"
      << Rows.str() << "</table>\n";
}

const std::vector<std::string>& LabelsOf(const TFieldLabels& Labels, const std::string& Class) {
  static const std::vector<std::string> None;
  const auto Found = Labels.find(Class);
  return Found == Labels.end() ? None : Found->second;
}

void CheckSection(std::ostringstream& Out, const TCheckRun& Check, const TFieldLabels& Labels) {
  const auto& Fields = LabelsOf(Labels, Check.ClassName);
  Out << "<section class=\"check\" id=\"check-" << Check.N << "\">\n<h2>" << Check.N << ". "
      << EscapeHtml(Check.Title) << " " << OutcomeSpan(Check.Outcome) << "</h2>\n<p>"
      << EscapeHtml(Check.ClassName) << ", number " << Check.Number;
  if (!Check.RecordFile.empty()) {
    Out << ", record " << EscapeHtml(Check.RecordFile);
  }
  if (!Check.Events.empty()) {
    const std::string Scenario =
        Identity(Check.Events.front().Fields.value("instrument", nlohmann::json()), "scenario");
    Out << (Scenario.empty() ? "" : ", scenario " + EscapeHtml(Scenario));
  }
  Out << "</p>\n";
  if (Check.Events.empty()) {
    Out << "<p>No record: the check did not run.</p>\n</section>\n";
    return;
  }
  OutcomeFacts(Out, Check.Outcome);
  RunsTable(Out, Check.Runs);
  DisplayValues(Out, Check, Fields);
  const auto Plots = PlotsOf(Check, Fields);
  if (!Plots.empty()) {
    Out << "<h3>Plots</h3>\n";
  }
  for (const auto& Plot : Plots) {
    Out << "<figure>\n" << PlotSvg(Plot) << "</figure>\n";
  }
  Timeline(Out, Check);
  Traces(Out, Check);
  Out << "</section>\n";
}

}  // namespace

std::size_t PlotCount(const TReport& Report, const TFieldLabels& Labels) {
  std::size_t Count = 0;
  for (const auto& Check : Report.Checks) {
    Count += PlotsOf(Check, LabelsOf(Labels, Check.ClassName)).size();
  }
  return Count;
}

std::string ReportHtml(const TReport& Report, const TFieldLabels& Labels) {
  std::ostringstream Out;
  Out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\""
      << ContentPolicy << "\">\n<meta name=\"viewport\" content=\"width=device-width\">\n"
      << "<title>Service report " << EscapeHtml(Report.Header.Date) << "</title>\n<style>" << Style
      << "</style>\n</head>\n<body data-expected-plots=\"" << PlotCount(Report, Labels) << "\">\n";
  Header(Out, Report.Header);
  SummaryTable(Out, Report);
  for (const auto& Check : Report.Checks) {
    CheckSection(Out, Check, Labels);
  }
  Out << "<script>" << Script << "</script>\n</body>\n</html>\n";
  return Out.str();
}

}  // namespace solvane::report
