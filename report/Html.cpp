#include "report/Html.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "engine/HandActions.h"
#include "platform/jobs/Properties.h"
#include "report/Escape.h"
#include "report/Figures.h"
#include "report/Page.h"
#include "report/Series.h"
#include "report/Summary.h"
#include "report/Svg.h"

namespace solvane::report {

namespace {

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
  document.querySelectorAll('time[datetime]').forEach(function (time) {
    var date = new Date(time.getAttribute('datetime'));
    if (!isNaN(date.getTime())) {
      time.textContent = date.toLocaleString(undefined, { dateStyle: 'long', timeStyle: 'short' });
    }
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

// A section with fewer events than this and no plot is kept on one page.
constexpr std::size_t ShortSectionEvents = 12;

std::string Seconds(double Ms) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f", Ms / 1000.0);
  return Text;
}

std::string Cell(const std::string& Text, const char* Class = nullptr) {
  return std::string("<td") + (Class ? std::string(" class=\"") + Class + "\"" : "") + ">" +
         EscapeHtml(Text) + "</td>";
}

// A table's head: its header row, repeated on each page the table is printed on.
std::string HeadRow(std::initializer_list<const char*> Names) {
  std::string Html = "<thead><tr>";
  for (const char* Name : Names) {
    Html += std::string("<th>") + Name + "</th>";
  }
  return Html + "</tr></thead>\n";
}

using report::OutcomeSpan;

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
  return List(Values, FailedText, "facts fail");
}

std::string InstrumentErrorsList(const std::vector<TInstrumentError>& Errors) {
  return List(
      Errors, [](const TInstrumentError& E) { return engine::InstrumentErrorText(E); },
      "facts attention");
}

const std::vector<std::string>& LabelsOf(const TFieldLabels& Labels, const std::string& Class) {
  static const std::vector<std::string> None;
  const auto Found = Labels.find(Class);
  return Found == Labels.end() ? None : Found->second;
}

std::string TitleOf(const TCheckRun& Check) {
  return Check.Title.empty() ? Check.ClassName : Check.Title;
}

std::string Identity(const nlohmann::json& Object, const char* Key) {
  return Object.is_object() ? FieldText(Object, Key) : "";
}

std::string SerialOf(const TReportHeader& H) {
  return Identity(H.Instrument, "serial_number");
}

// "96-well block (type 3)".
std::string InstrumentBlockText(const nlohmann::json& Instrument) {
  return BlockText(Identity(Instrument, "block_type"));
}

// "All 29 checks passed." or "27 of 29 checks passed; 1 FAILED, 1 NOT JUDGED."
std::string VerdictText(const TReport& Report) {
  std::vector<std::pair<std::string, int>> Others;
  int Passed = 0;
  for (const auto& Check : Report.Checks) {
    const std::string Word = OutcomeWordOf(Check.Outcome);
    if (Word == Outcome::Passed) {
      ++Passed;
      continue;
    }
    auto It =
        std::find_if(Others.begin(), Others.end(), [&](const auto& O) { return O.first == Word; });
    It == Others.end() ? Others.push_back({Word, 1}) : void(++It->second);
  }
  const std::string Count = std::to_string(Report.Checks.size());
  const std::string Noun = Report.Checks.size() == 1 ? " check" : " checks";
  if (Others.empty()) {
    return (Report.Checks.size() == 1 ? "The check" : "All " + Count + Noun) + " passed.";
  }
  std::string Text = std::to_string(Passed) + " of " + Count + Noun + " passed; ";
  for (std::size_t I = 0; I < Others.size(); ++I) {
    Text += (I ? ", " : "") + std::to_string(Others[I].second) + " " + Others[I].first;
  }
  return Text + ".";
}

// How many checks were judged before they ran, said on the first page.
std::string InAdvanceText(const TReport& Report) {
  return engine::InAdvanceSentence(static_cast<std::size_t>(
      std::count_if(Report.Checks.begin(), Report.Checks.end(),
                    [](const TCheckRun& C) { return JudgedInAdvance(C.Outcome); })));
}

void IdentityRows(std::ostringstream& Out, const TReportHeader& H,
                  const engine::TServiceParty& Party) {
  const auto Row = [&Out](const char* Name, const std::string& Html) {
    if (!Html.empty()) {
      Out << "<dt>" << Name << "</dt><dd>" << Html << "</dd>\n";
    }
  };
  const auto Either = [](const std::string& Given, const std::string& Read) {
    return EscapeHtml(Given.empty() ? Read : Given);
  };
  Row("Serial number", EscapeHtml(SerialOf(H)));
  Row("Instrument software", EscapeHtml(Identity(H.Instrument, "software_version")));
  Row("Block", EscapeHtml(InstrumentBlockText(H.Instrument)));
  Row("Module", EscapeHtml(Identity(H.Module, "name") + " " + Identity(H.Module, "file_version")));
  Row("Date",
      "<time datetime=\"" + EscapeHtml(H.Date) + "\">" + EscapeHtml(DateText(H.Date)) + "</time>");
  Row("Engineer", Either(Party.Engineer, H.Party.Engineer));
  Row("Customer", Either(Party.Customer, H.Party.Customer));
  Row("Site", Either(Party.Site, H.Party.Site));
}

void Header(std::ostringstream& Out, const TReport& Report, const engine::TServiceParty& Party) {
  const TReportHeader& H = Report.Header;
  Out << "<header>\n<h1>Service report</h1>\n<p class=\"verdict\">"
      << OutcomeSpan(H.Outcome, H.Outcome) << " &mdash; " << EscapeHtml(VerdictText(Report))
      << "</p>\n";
  if (const std::string InAdvance = InAdvanceText(Report); !InAdvance.empty()) {
    Out << "<p class=\"verdict in-advance\">" << EscapeHtml(InAdvance) << "</p>\n";
  }
  if (const std::string CutShort = engine::CutShortSentence(H.Outcome); !CutShort.empty()) {
    Out << "<p class=\"verdict cut-short\">" << EscapeHtml(CutShort) << "</p>\n";
  }
  Out << "<dl class=\"identity\">\n";
  IdentityRows(Out, H, Party);
  Out << "</dl>\n";
  const auto Part = [&](const char* Before, const char* Key, const char* After = "") {
    const std::string Text = Identity(H.Instrument, Key);
    return Text.empty() ? std::string() : Before + EscapeHtml(Text) + After;
  };
  Out << "<p class=\"note\">" << EscapeHtml(Identity(H.Instrument, "kind")) << " instrument"
      << Part(" at ", "link") << Part(" (", "description", ")") << Part(", scenario ", "scenario")
      << Part(", seed ", "seed") << ", time scale " << EscapeHtml(H.TimeScale)
      << (H.Locale.empty() ? "" : ", locale " + EscapeHtml(H.Locale))
      << (H.Plan.empty() ? "" : "; plan " + EscapeHtml(H.Plan)) << "</p>\n</header>\n";
}

// A figure with its unit and allowed range; a failed one in red, marked.
std::string FigureHtml(const TFigure& F) {
  std::string Html =
      std::string("<li") + (F.Failed ? " class=\"failed\"" : "") + ">" + EscapeHtml(FigureText(F));
  if (F.Limit) {
    Html += " <span class=\"limit-of\">(allowed " + EscapeHtml(LimitText(*F.Limit, F.Unit)) +
            ")</span>";
  }
  return Html + (F.Failed ? " <span class=\"mark\">FAILED</span>" : "") + "</li>";
}

std::string FiguresList(const std::vector<TFigure>& Figures) {
  std::string Html;
  for (const auto& F : Figures) {
    Html += FigureHtml(F);
  }
  return Html.empty() ? "" : "<ul class=\"figures\">" + Html + "</ul>";
}

// The failed values of the outcome that the figures do not show failed: those a
// later value overwrote.
std::vector<TFailedValue> FailedBeyond(const TRunOutcome& Run,
                                       const std::vector<TFigure>& Figures) {
  std::vector<TFailedValue> Rest;
  for (const auto& F : Run.FailedValues) {
    const bool Shown = std::any_of(Figures.begin(), Figures.end(), [&](const TFigure& G) {
      return G.Failed && G.Field == F.Field && G.Value == F.Value;
    });
    if (!Shown) {
      Rest.push_back(F);
    }
  }
  return Rest;
}

// The failed values that a later value of their field replaced, said so; red
// only where the check did not pass.
std::string EarlierFailuresList(const TRunOutcome& Run, const std::vector<TFigure>& Figures) {
  const bool Passed = SeverityOf(OutcomeWordOf(Run)) == TSeverity::Pass;
  return List(
      FailedBeyond(Run, Figures),
      [](const TFailedValue& F) {
        return FailedText(F) + (F.After.empty() ? " (failed earlier)" : "");
      },
      Passed ? "facts earlier" : "facts fail");
}

// The outcome, and why where it is not a plain pass.
std::string OutcomeCell(const TRunOutcome& Run) {
  std::string Html = OutcomeSpan(Run);
  if (SeverityOf(OutcomeWordOf(Run)) != TSeverity::Pass && !Run.Reason.empty()) {
    Html += "<span class=\"reason\">" + EscapeHtml(Run.Reason) + "</span>";
  }
  return Html + InstrumentErrorsList(Run.InstrumentErrors);
}

// The figures of a check that the summary shows, by the catalogue's marks.
std::vector<TFigure> CheckSummaryFigures(const TCheckRun& Check, const TCatalogueTexts& Catalogue) {
  static const std::set<int> None;
  const auto Marked = Catalogue.KeyFigures.find(Check.ClassName);
  return SummaryFigures(KeyFigures(Check, LabelsOf(Catalogue.Fields, Check.ClassName)),
                        Marked == Catalogue.KeyFigures.end() ? None : Marked->second);
}

void SummaryTable(std::ostringstream& Out, const TReport& Report,
                  const TCatalogueTexts& Catalogue) {
  Out << "<section id=\"summary\">\n<h2>Summary</h2>\n<table class=\"summary\">\n"
      << HeadRow({"#", "Check", "Outcome", "Key figures"});
  for (const auto& C : Report.Checks) {
    const auto Figures = CheckSummaryFigures(C, Catalogue);
    Out << "<tr>" << Cell(std::to_string(C.N), "t") << "<td><a href=\"#check-" << C.N << "\">"
        << EscapeHtml(TitleOf(C)) << "</a></td><td>" << OutcomeCell(C.Outcome) << "</td><td>"
        << FiguresList(Figures) << EarlierFailuresList(C.Outcome, Figures) << "</td></tr>\n";
  }
  Out << "</table>\n</section>\n";
}

// An event of the timeline in words: who or what, and the text.
struct TTimelineRow {
  std::string What;
  std::string Text;
};

// What a prompt asks, in words: the question as the record keeps it, or for a
// record written before it kept questions, the question of its kind. None for
// the button prompt, which the press shows.
std::optional<TTimelineRow> PromptRow(const std::string& Kind, const std::string& Question) {
  if (Kind == "selection") {
    return std::nullopt;
  }
  if (!Question.empty()) {
    return TTimelineRow{"Question", Question};
  }
  if (Kind == "next" || Kind == "next-signal") {
    return TTimelineRow{"Question", "Go on with the next step?"};
  }
  if (Kind == "yesno") {
    return TTimelineRow{"Question", "Yes or no?"};
  }
  if (Kind == "scan") {
    return TTimelineRow{"Question", "Scan a barcode"};
  }
  if (Kind == "repeat") {
    return TTimelineRow{"Question", "Run the check again?"};
  }
  if (Kind == "judgement") {
    return TTimelineRow{"Question", "Did the instrument behave as the instruction describes?"};
  }
  return std::nullopt;
}

// The engineer's answer in words, buttons by their captions.
std::optional<TTimelineRow> AnswerRow(const std::string& Token,
                                      const std::map<int, std::string>& Buttons) {
  const auto Button = std::find_if(Buttons.begin(), Buttons.end(),
                                   [&](const auto& B) { return std::to_string(B.first) == Token; });
  if (Button != Buttons.end()) {
    return TTimelineRow{"Engineer", "pressed \u201c" + Button->second + "\u201d"};
  }
  if (Token.rfind("judge:", 0) == 0) {
    return std::nullopt;  // the judgement's own line follows
  }
  if (Token.rfind("scan:", 0) == 0) {
    return TTimelineRow{"Engineer", "scanned " + Token.substr(5)};
  }
  if (Token == "end") {
    return TTimelineRow{"Engineer", "ended the check"};
  }
  if (Token == "next") {
    return TTimelineRow{"Engineer", "went on with the next step"};
  }
  if (Token == "repeat") {
    return TTimelineRow{"Engineer", "asked to run the check again"};
  }
  if (Token == "yes" || Token == "no") {
    return TTimelineRow{"Engineer", "answered " + Token};
  }
  return TTimelineRow{"Engineer", Token.find_first_not_of("0123456789") == std::string::npos
                                      ? "pressed button " + Token
                                      : Token};
}

// A wait, a hand action on the instrument or an edit of the filter data.
TTimelineRow ActionRow(const std::string& Token) {
  if (Token.rfind("wait:", 0) == 0) {
    return {"Engineer", "waited " + Token.substr(5) + " s"};
  }
  if (Token.rfind("filter:", 0) == 0) {
    return {"Engineer", "edited the filter data: " + Token.substr(7)};
  }
  const std::string Done = engine::HandActionDone(Token);
  return {"By hand", Done.empty() ? Token : Done};
}

std::optional<TTimelineRow> CheckRow(const TEvent& E) {
  const auto& F = E.Fields;
  if (E.Kind == "instruction") {
    return TTimelineRow{"Instruction", FieldText(F, "text")};
  }
  if (E.Kind == "message") {
    return TTimelineRow{FieldText(F, "kind") == "primary" ? "Error box" : "Message",
                        FieldText(F, "caption") + ": " + FieldText(F, "text")};
  }
  if (E.Kind == "user") {
    return TTimelineRow{"Check", FieldText(F, "text")};
  }
  if (E.Kind == EventKind::Done) {
    return TTimelineRow{"Verdict", FieldText(F, "passed") == "true" ? "passed" : "failed"};
  }
  if (E.Kind == "error") {
    return TTimelineRow{"Error", FieldText(F, "text")};
  }
  if (E.Kind == "instrument_error") {
    const std::string Command =
        F.contains("name") ? FieldText(F, "name") : "#" + FieldText(F, "id");
    return TTimelineRow{"Instrument error", Command + " " + FieldText(F, "what")};
  }
  return std::nullopt;
}

std::optional<TTimelineRow> RunRow(const TEvent& E) {
  const auto& F = E.Fields;
  if (E.Kind == EventKind::End) {
    return TTimelineRow{"Ended", FieldText(F, "reason")};
  }
  if (E.Kind == "judgement") {
    return TTimelineRow{"Judgement", "the engineer judged " + JudgementText(JudgementFromJson(F))};
  }
  if (E.Kind == "answer-error") {
    return TTimelineRow{"Error", FieldText(F, "token") + ": " + FieldText(F, "text")};
  }
  if (E.Kind == "repeat") {
    return TTimelineRow{"Run", "run " + FieldText(F, "n") + " begins"};
  }
  if (E.Kind == EventKind::RunOutcome) {
    const TRunOutcome Run = RunOutcomeOf(F);
    return TTimelineRow{"Run", "run " + std::to_string(Run.N) + ": " +
                                   (Run.Text.empty() ? OutcomeTitle(Run) : Run.Text)};
  }
  return std::nullopt;
}

std::optional<TTimelineRow> TimelineRow(const TEvent& E,
                                        const std::map<int, std::string>& Buttons) {
  if (E.Kind == "prompt") {
    return PromptRow(FieldText(E.Fields, "kind"), FieldText(E.Fields, "question"));
  }
  if (E.Kind == "answer") {
    return AnswerRow(FieldText(E.Fields, "token"), Buttons);
  }
  if (E.Kind == "action") {
    return ActionRow(FieldText(E.Fields, "token"));
  }
  if (auto Row = CheckRow(E)) {
    return Row;
  }
  return RunRow(E);
}

// A text with its digits taken out: "Measuring value 7 of 60" and "Measuring
// value 8 of 60" are the same progress note.
std::string WithoutDigits(const std::string& Text) {
  std::string Shape;
  std::copy_if(Text.begin(), Text.end(), std::back_inserter(Shape),
               [](char C) { return C < '0' || C > '9'; });
  return Shape;
}

// The timeline's rows; their count tells how long the section is. A run of notes
// that differ only in their numbers (progress) shows as its last, with the count;
// a question shares its row with the engineer's answer; an instruction given again
// unchanged is not repeated.
std::size_t Timeline(std::ostringstream& Out, const TCheckRun& Check,
                     const std::map<int, std::string>& Buttons) {
  std::vector<std::pair<double, TTimelineRow>> Kept;
  std::vector<int> Like;    // how many notes each kept row stands for
  std::string Instruction;  // the one in force
  for (const auto& E : Check.Events) {
    if (auto Row = TimelineRow(E, Buttons)) {
      if (Row->What == "Instruction") {
        if (Row->Text == Instruction) {
          continue;
        }
        Instruction = Row->Text;
      }
      if (!Kept.empty() && Kept.back().second.What == Row->What &&
          WithoutDigits(Kept.back().second.Text) == WithoutDigits(Row->Text)) {
        Kept.back() = {E.TimeMs, std::move(*Row)};
        ++Like.back();
        continue;
      }
      if (!Kept.empty() && Kept.back().second.What == "Question" && Row->What == "Engineer") {
        Kept.back().second.Text += " \u2014 " + Row->Text;  // the question with its answer
        continue;
      }
      Kept.emplace_back(E.TimeMs, std::move(*Row));
      Like.push_back(1);
    }
  }
  std::ostringstream Rows;
  const std::size_t Count = Kept.size();
  for (std::size_t I = 0; I < Kept.size(); ++I) {
    const std::string More =
        Like[I] > 1 ? " (the last of " + std::to_string(Like[I]) + " such notes)" : "";
    Rows << "<tr>" << Cell(Seconds(Kept[I].first), "t") << Cell(Kept[I].second.What)
         << Cell(Kept[I].second.Text + More) << "</tr>\n";
  }
  if (Count > 0) {
    Out << "<h3>What happened</h3>\n<table class=\"timeline\">\n"
        << HeadRow({"t [s]", "", "Text"}) << Rows.str() << "</table>\n";
  }
  return Count;
}

void Traces(std::ostringstream& Out, const TCheckRun& Check, bool Open) {
  std::set<std::string> Levels;
  std::ostringstream Rows;
  std::size_t Count = 0;
  for (const auto& E : Check.Events) {
    if (E.Kind == EventKind::Trace) {
      const std::string Level = FieldText(E.Fields, "level");
      Levels.insert(Level);
      ++Count;
      Rows << "<tr data-level=\"" << EscapeHtml(Level) << "\">" << Cell(Seconds(E.TimeMs), "t")
           << Cell(Level, "t") << Cell(FieldText(E.Fields, "text"), "text") << "</tr>\n";
    }
  }
  if (Levels.empty()) {
    return;
  }
  Out << "<details class=\"traces\"" << (Open ? " open" : "") << "><summary>Traces (" << Count
      << ")</summary>\n<div class=\"trace-filter\">Show levels: ";
  for (const auto& Level : Levels) {
    Out << "<label><input type=\"checkbox\" value=\"" << EscapeHtml(Level) << "\" checked> "
        << EscapeHtml(Level) << "</label>";
  }
  Out << "</div>\n<table class=\"traces\">\n"
      << HeadRow({"t [s]", "Level", "Text"}) << Rows.str() << "</table>\n</details>\n";
}

// How the check ended, as the engine gave it: the outcome's line, the reason, the
// clock time, the failed values, the instrument's errors and the judgement.
void OutcomeFacts(std::ostringstream& Out, const TRunOutcome& Run,
                  const std::vector<TFigure>& Figures) {
  const auto Row = [&Out](const char* Name, const std::string& Html) {
    if (!Html.empty()) {
      Out << "<dt>" << Name << "</dt><dd>" << Html << "</dd>\n";
    }
  };
  Out << "<dl class=\"outcome-facts\">\n";
  Row("Outcome", OutcomeSpan(OutcomeWordOf(Run), Run.Text.empty() ? OutcomeTitle(Run) : Run.Text));
  Row("Reason", EscapeHtml(Run.Reason));
  Row("Clock time", Run.DurationMs ? EscapeHtml(DurationText(Run.DurationMs)) : "");
  Row("Failed values", EarlierFailuresList(Run, Figures));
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
  Out << "<h3>Runs</h3>\n<table class=\"runs\">\n"
      << HeadRow({"Run", "Outcome", "Clock time", "Details"});
  for (const auto& Run : Runs) {
    Out << "<tr>" << Cell(std::to_string(Run.N), "t") << "<td>" << OutcomeSpan(Run) << "</td>"
        << Cell(DurationText(Run.DurationMs), "t") << "<td>" << EscapeHtml(Run.Reason)
        << FailedValuesList(Run.FailedValues) << InstrumentErrorsList(Run.InstrumentErrors)
        << (Run.Judgement ? "judgement: " + EscapeHtml(JudgementText(*Run.Judgement)) : "")
        << "</td></tr>\n";
  }
  Out << "</table>\n";
}

// The last value of each display field with its allowed range; failed ones marked.
void FiguresTable(std::ostringstream& Out, const std::vector<TFigure>& Figures) {
  if (Figures.empty()) {
    return;
  }
  const bool Limits = std::any_of(Figures.begin(), Figures.end(),
                                  [](const TFigure& F) { return F.Limit.has_value(); });
  Out << "<h3>Figures</h3>\n<table class=\"values\">\n"
      << (Limits ? HeadRow({"Display field", "Last value", "Allowed"})
                 : HeadRow({"Display field", "Last value"}));
  for (const auto& F : Figures) {
    Out << "<tr" << (F.Failed ? " class=\"failed\"" : "") << ">" << Cell(F.Label) << "<td>"
        << EscapeHtml(FigureText(F).substr(F.Label.size() + 3))
        << (F.Failed ? " <span class=\"mark\">FAILED</span>" : "") << "</td>"
        << (Limits ? Cell(F.Limit ? LimitText(*F.Limit, F.Unit) : "") : "") << "</tr>\n";
  }
  Out << "</table>\n";
}

void Plots(std::ostringstream& Out, const std::vector<TPlot>& Plots) {
  if (Plots.empty()) {
    return;
  }
  Out << "<div class=\"plots\">\n";
  for (const auto& Plot : Plots) {
    Out << "<figure>\n" << PlotSvg(Plot) << "</figure>\n";
  }
  Out << "</div>\n";
}

void SectionHeading(std::ostringstream& Out, const TCheckRun& Check) {
  Out << "<h2>" << Check.N << ". " << EscapeHtml(TitleOf(Check)) << " "
      << OutcomeSpan(Check.Outcome) << "</h2>\n<p class=\"meta\">" << EscapeHtml(Check.ClassName)
      << ", number " << Check.Number;
  if (!Check.RecordFile.empty()) {
    Out << ", record " << EscapeHtml(Check.RecordFile);
  }
  if (!Check.Events.empty()) {
    const std::string Scenario =
        Identity(Check.Events.front().Fields.value("instrument", nlohmann::json()), "scenario");
    Out << (Scenario.empty() ? "" : ", scenario " + EscapeHtml(Scenario));
  }
  Out << "</p>\n";
}

void CheckSection(std::ostringstream& Out, const TCheckRun& Check, const TCatalogueTexts& Catalogue,
                  bool PrintTraces) {
  const auto& Labels = LabelsOf(Catalogue.Fields, Check.ClassName);
  const auto Buttons = Catalogue.Buttons.find(Check.ClassName);
  static const std::map<int, std::string> NoButtons;
  std::ostringstream Body;
  const auto Figures = KeyFigures(Check, Labels);
  const auto PlotList = PlotsOf(Check, Labels);
  OutcomeFacts(Body, Check.Outcome, Figures);
  RunsTable(Body, Check.Runs);
  Body << "<div class=\"columns\">\n<div>\n";
  FiguresTable(Body, Figures);
  Body << "</div>\n<div>\n";
  const std::size_t Events =
      Timeline(Body, Check, Buttons == Catalogue.Buttons.end() ? NoButtons : Buttons->second);
  Body << "</div>\n</div>\n";
  Plots(Body, PlotList);
  Traces(Body, Check, PrintTraces);
  const bool Short = PlotList.empty() && Events < ShortSectionEvents;
  Out << "<section class=\"check" << (Short ? " short" : "") << "\" id=\"check-" << Check.N
      << "\">\n";
  SectionHeading(Out, Check);
  if (Check.Events.empty()) {
    Out << "<p>No record: the check did not run.</p>\n</section>\n";
    return;
  }
  Out << Body.str() << "</section>\n";
}

}  // namespace

std::size_t PlotCount(const TReport& Report, const TFieldLabels& Labels) {
  std::size_t Count = 0;
  for (const auto& Check : Report.Checks) {
    Count += PlotsOf(Check, LabelsOf(Labels, Check.ClassName)).size();
  }
  return Count;
}

std::string ReportHtml(const TReport& Report, const TCatalogueTexts& Catalogue,
                       const THtmlOptions& Options) {
  std::ostringstream Out;
  Out << PageHead("Service report " + SerialOf(Report.Header) + " " + DateText(Report.Header.Date))
      << "<body" << (Options.PrintTraces ? " class=\"print-traces\"" : "")
      << " data-expected-plots=\"" << PlotCount(Report, Catalogue.Fields) << "\">\n";
  Header(Out, Report, Options.Party);
  SummaryTable(Out, Report, Catalogue);
  for (const auto& Check : Report.Checks) {
    CheckSection(Out, Check, Catalogue, Options.PrintTraces);
  }
  Out << "<script>" << Script << "</script>\n</body>\n</html>\n";
  return Out.str();
}

std::string SummaryRowsText(const TReport& Report, const TCatalogueTexts& Catalogue) {
  std::string Text;
  for (const auto& Check : Report.Checks) {
    Text += std::to_string(Check.N) + " | " + TitleOf(Check) + " | " + OutcomeTitle(Check.Outcome);
    for (const auto& Figure : CheckSummaryFigures(Check, Catalogue)) {
      Text += " | " + FigureText(Figure) +
              (Figure.Limit ? " (" + LimitText(*Figure.Limit, Figure.Unit) + ")" : "") +
              (Figure.Failed ? " FAILED" : "");
    }
    Text += "\n";
  }
  return Text;
}

}  // namespace solvane::report
