#pragma once

// `solvane history report SERIAL -o FILE.html`: an instrument's history as one
// self-contained HTML page in the visit report's style: who the instrument is,
// its visits' outcomes on a time line, and per check its key figures as trend
// plots across visits with their limits as bands, each with its trend line and
// when it crosses its limit at the current rate. It reads on a phone and prints.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/History.h"

namespace solvane::history {

// A mark on the visits' time line: one visit, or where visits crowd, a stretch
// of them shown with its worst outcome.
struct TTimelineMark {
  double Day = 0;
  std::string Outcome;
  std::string Title;
};

// What the page shows of one instrument, as the store gives it: nothing in it
// grows with the number of visits.
struct TInstrumentHistory {
  std::string Serial;
  std::string BlockType;                        // the instrument's code at its last visit
  TVisitList Visits;                            // the last visit, the count and the first's start
  std::vector<TTimelineMark> Timeline;          // at most MostTimelineMarks, by day
  std::map<std::string, std::size_t> Outcomes;  // how many visits ended with each outcome
  std::vector<TFigureSeries> Trends;
  std::optional<TVisitEntry> Last;  // the last visit whole: the texts of its figures
};

// The time line draws at most this many marks.
inline constexpr std::size_t MostTimelineMarks = 360;

// The instrument's history from a store; throws EHistoryError for a serial it
// has no visit of.
TInstrumentHistory ReadInstrumentHistory(IHistoryStore& Store, const std::string& Serial);

// The number of trend plots the page shows: figures with at least one value.
std::size_t TrendPlotCount(const TInstrumentHistory& History);

// The page; throws EHistoryError for a history without a visit.
// What a page that shows the trend report adds to it: styles, markup at the top
// of the body, a script at its end; and whether the page keeps its own content
// policy (one that forbids every fetch), which a server sending its own leaves out.
struct TTrendPageFrame {
  std::string Style;
  std::string Top;
  std::string Script;
  bool OwnPolicy = true;
};

std::string TrendReportHtml(const TInstrumentHistory& History, const TTrendPageFrame& Frame = {});

// Writes the page to File whole or not at all; throws EHistoryError naming File
// when it cannot be written.
void WriteTrendReport(const TInstrumentHistory& History, const std::filesystem::path& File);

}  // namespace solvane::history
