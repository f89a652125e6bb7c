#include "report/Page.h"

#include "platform/jobs/Files.h"
#include "report/Escape.h"
#include "report/RecordModel.h"
#include "report/RunOutcome.h"

namespace fs = std::filesystem;

namespace solvane::report {

namespace {

constexpr const char* Style = R"(
body { font: 14px/1.4 system-ui, sans-serif; color: #1b1b1b; margin: 2em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; } h2 { font-size: 1.2em; margin: 1.6em 0 .4em; border-bottom: 1px solid #999; }
h3 { font-size: 1em; margin: 1em 0 .3em; }
p.verdict { font-size: 1.15em; margin: .2em 0 .8em; }
dl.identity { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: .1em 1.2em; margin: .4em 0; }
dl.outcome-facts { display: flex; flex-wrap: wrap; gap: .1em .4em; margin: .3em 0; }
dl.outcome-facts dt::after { content: ":"; } dl.outcome-facts dd { margin-right: 1em; }
dl.outcome-facts ul.facts { display: inline; padding: 0; } dl.outcome-facts ul.facts li { display: inline; }
.columns { display: grid; grid-template-columns: minmax(0, 1fr); gap: 0 1.5em; }
@media (min-width: 64em) { .columns { grid-template-columns: minmax(0, 2fr) minmax(0, 3fr); } }
dl.identity { grid-template-columns: max-content minmax(0, 1fr) max-content minmax(0, 1fr); }
dt { font-weight: 600; } dd { margin: 0; overflow-wrap: anywhere; }
table { border-collapse: collapse; margin: .3em 0; max-width: 100%; }
th, td { border: 1px solid #bbb; padding: .15em .45em; text-align: left; vertical-align: top; overflow-wrap: break-word; }
th { background: #eee; } td.t { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; } td.text { white-space: pre-wrap; }
table.summary { width: 100%; } table.summary td { font-size: .93em; } table.summary td:nth-child(2) { width: 28%; }
table.summary td:nth-child(3) { width: 8em; }
.outcome { font-weight: 600; } .pass { color: #176b2c; } .fail, .failed { color: #b01c1c; }
.attention { color: #8a5300; } .earlier { color: #555; } .reason { display: block; font-weight: normal; font-size: .9em; }
.outcome, .mark, table.values td:nth-child(2) { overflow-wrap: normal; } /* words stay whole on a phone */
tr > th:first-child, table.timeline td:nth-child(2) { white-space: nowrap; }
ul.figures { margin: 0; padding: 0; list-style: none; } ul.figures li { display: inline-block; margin-right: .3em; }
ul.figures li:not(:last-child)::after { content: "\00a0\00b7"; color: #888; }
.limit-of { color: #555; font-size: .9em; white-space: nowrap; }
ul.facts { margin: 0; padding-left: 1.2em; } td ul.facts { padding-left: 0; list-style: none; }
p.note, p.meta { font-size: .9em; color: #444; margin: .2em 0; overflow-wrap: anywhere; }
tr.failed td { color: #b01c1c; } .mark { font-weight: 700; }
.plots { display: flex; flex-wrap: wrap; gap: .5em 1em; } figure { margin: .3em 0; flex: 1 1 22em; max-width: 46em; }
svg.plot { width: 100%; height: auto; font-size: 12px; }
svg .frame { fill: none; stroke: #555; } svg .grid { stroke: #e2e2e2; } svg .tick, svg .legend { fill: #333; }
svg .axis { fill: #333; font-weight: 600; } svg .title { font-weight: 700; font-size: 14px; }
svg .series { fill: none; stroke-width: 1.8; } svg .computed { stroke-dasharray: 6 4; stroke-width: 1.2; }
svg .failed { fill: #b01c1c; } svg .point { fill: #fff; stroke-width: 1.5; }
svg .limit { fill: #2e8b57; fill-opacity: .1; } svg .limit-text { fill: #1f6b40; font-size: 12px; }
details.traces { margin: .6em 0; } details.traces summary { cursor: pointer; font-weight: 600; }
.trace-filter label { margin-right: 1em; }
@media (max-width: 40em) {
  body { margin: 1em auto; padding: 0 .6em; } dl.identity { grid-template-columns: max-content minmax(0, 1fr); }
  th, td { overflow-wrap: anywhere; } .limit-of { white-space: normal; }
  table.timeline td:first-child, table.traces td:first-child { font-size: .85em; }
  table.summary, table.summary tbody { display: block; } table.summary thead { display: none; }
  table.summary tr { display: grid; grid-template-columns: 2.2em minmax(0, 1fr); border-bottom: 1px solid #bbb; padding: .3em 0; }
  table.summary td, table.summary td:nth-child(n) { border: none; width: auto; padding: .05em .3em; } table.summary td:nth-child(n+3) { grid-column: 2; }
  svg.plot { font-size: 15px; } svg .title { font-size: 16px; } svg .limit-text { font-size: 14px; }
}
@page { size: A4; margin: 12mm 11mm; }
@media print {
  body { margin: 0; max-width: none; font-size: 8.5pt; line-height: 1.25; } .trace-filter { display: none; }
  .columns { grid-template-columns: minmax(0, 2fr) minmax(0, 3fr); } th, td { padding: .05em .35em; }
  h2 { font-size: 1.1em; margin: .8em 0 .2em; } h3 { margin: .5em 0 .2em; }
  body:not(.print-traces) details.traces { display: none; }
  h2 { margin-top: 1em; }
  /* A heading, a table's head and a check's opening lines stay with what follows them. */
  h1, h2, h3, p.verdict, p.meta, thead { break-after: avoid; }
  dl.outcome-facts, thead tr, tbody tr:first-child { break-after: avoid; }
  figure, tr, dl, thead { break-inside: avoid; }
  figure { flex: 0 0 49%; max-width: 49%; } svg.plot, svg .title, svg .limit-text { font-size: 20px; }
  a { color: inherit; text-decoration: none; }
}
)";

// Nothing is fetched when the page is viewed: only inline styles and scripts run.
constexpr const char* ContentPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";

}  // namespace

std::string PageHead(const std::string& Title, const std::string& ExtraStyle, bool OwnPolicy) {
  const std::string Policy =
      OwnPolicy ? std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                      ContentPolicy + "\">\n"
                : "";
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
         Policy + "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
         "<title>" + EscapeHtml(Title) + "</title>\n<style>" + Style + ExtraStyle +
         "</style>\n</head>\n";
}

std::string DateText(const std::string& Iso) {
  if (Iso.size() < 17 || Iso[10] != 'T' || Iso.back() != 'Z') {
    return Iso;
  }
  return Iso.substr(0, 10) + " " + Iso.substr(11, 5) + " UTC";
}

// The instrument's codes 1, 2 and 4 are 384-well blocks, 3 and 5 96-well blocks.
std::string BlockText(const std::string& Code) {
  if (Code.empty()) {
    return "";
  }
  const std::string Wells = Code == "1" || Code == "2" || Code == "4" ? "384-well block"
                            : Code == "3" || Code == "5"              ? "96-well block"
                                                                      : "block of unknown type";
  return Wells + " (type " + Code + ")";
}

std::string OutcomeSpan(const std::string& Word, const std::string& Title) {
  return std::string("<span class=\"outcome ") + SeverityName(SeverityOf(Word)) + "\">" +
         EscapeHtml(Title) + "</span>";
}

void WritePage(const fs::path& File, const std::string& Text) {
  try {
    TFileSystem().ReplaceFile(File, Text);
  } catch (const EFileError& E) {
    throw TReportInputError(File.string() + ": cannot be written: " + E.Error().message());
  }
}

}  // namespace solvane::report
