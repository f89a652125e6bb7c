#pragma once

// What a report is made of: the records of one or more runs, read back from their
// JSON Lines files, and the visit that ran them in order (from a visit folder's
// visit.json where there is one). How each run ended is read as the engine wrote
// it (report/RunOutcome.h).

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ServiceParty.h"
#include "report/RunOutcome.h"

namespace solvane::report {

// A file that cannot be read or a line that is not a record line; the message
// names the file (and the line).
class TReportInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kinds of record line the report reads for more than their text.
namespace EventKind {
inline constexpr const char* Start = "start";
inline constexpr const char* Notify = "notify";
inline constexpr const char* Trace = "trace";
inline constexpr const char* Done = "done";
inline constexpr const char* End = "end";
inline constexpr const char* Exit = "exit";
inline constexpr const char* RunOutcome = "outcome";  // how one of several runs ended
}  // namespace EventKind

// One line of a record.
struct TEvent {
  std::string Kind;       // "event"
  double TimeMs = 0;      // "t"
  nlohmann::json Fields;  // the whole line
};

// A field of an event as text: a string as it stands, another value as JSON, an
// absent field as "".
std::string FieldText(const nlohmann::json& Object, const char* Key);

// What a display field showed last.
struct TFieldValue {
  bool Failed = false;  // published as a failed value
  std::string Value;
};

// The last value of each display field, by field number.
std::map<int, TFieldValue> LastDisplayValues(const std::vector<TEvent>& Events);

// One check of a report: its record's events and what the summary shows of it.
struct TCheckRun {
  int N = 0;  // position in the visit, from 1
  std::string ClassName;
  int Number = 0;
  std::string Title;
  std::string RecordFile;         // file name, empty for a skipped check
  TRunOutcome Outcome;            // how it ended: its last run, where it ran more than once
  std::vector<TRunOutcome> Runs;  // every run on the same object, where it ran more than once
  std::vector<TEvent> Events;
};

// The run's identity, from visit.json or the first record's start line.
struct TReportHeader {
  std::string Id;    // the visit's own name; empty without a visit, or for an older one
  std::string Plan;  // empty without a visit
  std::string Date;  // ISO 8601, UTC
  nlohmann::json Module = nlohmann::json::object();
  nlohmann::json Instrument = nlohmann::json::object();
  std::string TimeScale;  // "max" or the number as written
  std::string Locale;
  std::string Outcome;          // visit.json's, else the worst of the checks'
  std::optional<int> Exit;      // visit.json's; none without a visit
  engine::TServiceParty Party;  // visit.json's; empty without a visit
};

struct TReport {
  TReportHeader Header;
  std::vector<TCheckRun> Checks;
};

// The events of one record file. Throws TReportInputError naming the file and the
// line of an unreadable or malformed line.
std::vector<TEvent> ReadRecordEvents(const std::filesystem::path& File);

// The most a visit's file (visit.json, a record) may hold: far above the
// largest record a check writes in hours of running.
inline constexpr std::uintmax_t MaxVisitFileBytes = 64ULL * 1024 * 1024;

// A record's check: class, number, title from its start line; how it ended from
// its exit line and each run's from its outcome lines. An older exit line that
// carries only the exit status gives the outcome of a done before any end, the
// clock time from the first line to the last, and the failed values as the last
// value of each field.
TCheckRun CheckFromRecord(const std::filesystem::path& File, std::vector<TEvent> Events);

// A single record file, a visit folder (with visit.json) or a folder of records
// (*.jsonl in name order). Throws TReportInputError for a missing or unreadable
// input or a malformed line.
TReport ReadReport(const std::filesystem::path& Input);

// "2026-12-13T07:12:00Z" for a file's modification time.
std::string FileDate(const std::filesystem::path& File);

// The labels of each check's display fields, by unit-qualified class, from the
// catalogue; empty when the file is missing or unreadable.
using TFieldLabels = std::map<std::string, std::vector<std::string>>;
TFieldLabels ReadFieldLabels(const std::filesystem::path& Catalogue);

// The captions of each check's buttons, by unit-qualified class and button number.
using TButtonCaptions = std::map<std::string, std::map<int, std::string>>;

// The display fields (from 1) whose values are key figures, by unit-qualified class.
using TKeyFigureFields = std::map<std::string, std::set<int>>;

// What the catalogue tells the report: labels of display fields, which of them
// are key figures, and captions of buttons.
struct TCatalogueTexts {
  TCatalogueTexts() = default;
  // Labels alone, for a report that names no buttons and no key figures.
  TCatalogueTexts(TFieldLabels Labels) : Fields(std::move(Labels)) {}  // NOLINT: implicit
  TFieldLabels Fields;
  TKeyFigureFields KeyFigures;
  TButtonCaptions Buttons;
};
// Empty where the file is missing, unreadable or not a catalogue.
TCatalogueTexts ReadCatalogueTexts(const std::filesystem::path& Catalogue);

// Gives failed values that name no label (those of older records) the label of
// their field from the catalogue.
void LabelFailedValues(TReport& Report, const TFieldLabels& Labels);

}  // namespace solvane::report
