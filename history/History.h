#pragma once

// The service history: every finished visit kept per instrument, so that a key
// figure can be followed across visits. One interface, two engines: SQLite
// embedded (one file, the default) and PostgreSQL for a store that several
// stations share.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "history/SeriesValues.h"

namespace solvane::history {

// The store cannot be opened, read or written; the message says which store
// (never a password) and why.
class EHistoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A store opened to be read that is not there: no visit was kept in it yet.
class EHistoryNoStore : public EHistoryError {
 public:
  using EHistoryError::EHistoryError;
};

// The store did not answer in time: another session held a lock on what a
// statement needed, or a statement ran past the store's time-out. The statement
// was stopped and its transaction rolled back; the message names the store and
// how long it waited.
class EHistoryTimedOut : public EHistoryError {
 public:
  using EHistoryError::EHistoryError;
};

// "The history WHERE holds no visit yet: …", for a store without a visit.
std::string NothingKeptYet(const std::string& Where);

// How a store is opened: to keep visits (made and brought up to date where
// needed), or only to be read (nothing in it or beside it changes).
enum class TStoreAccess { Keep, Read };

// One key figure of a check as a visit found it.
struct TFigureEntry {
  std::string Name;             // the figure's label without its unit: "Lamp intensity"
  std::string Text;             // the value as the check showed it: "1234", "yes"
  std::optional<double> Value;  // the same as a number; none where it is no number
  std::string Unit;
  std::optional<double> Low;   // the allowed range where the check states it (or the
  std::optional<double> High;  // instrument supplies it at run time, with the visit)
  bool Failed = false;
  bool LowInclusive = true;  // the value may be Low itself; "> 4500" is not
  bool HighInclusive = true;
  std::optional<int> Decimals = std::nullopt;  // the decimals it was shown with: 1 for "24.0"
};

// One check of a visit.
struct TCheckEntry {
  int N = 0;  // its place in the visit, from 1
  std::string ClassName;
  int Number = 0;
  std::string Title;
  std::string Outcome;      // the outcome word: "PASSED", "FAILED", ..., "SKIPPED"
  bool ByEngineer = false;  // judged by the engineer after watching it
  // Who gave the judgement that decided it: "engineer", "plan" or "script";
  // empty for the check's own verdict.
  std::string JudgedBy;
  std::optional<int> Exit;
  std::string Reason;
  std::vector<TFigureEntry> Figures;
};

// One finished visit (or a single run) of one instrument.
struct TVisitEntry {
  // What makes a visit the same visit wherever its folder lies: the id its
  // visit.json carries ("visit 3f…"), or for an older folder the instrument's
  // serial, the visit's start and its plan (the check of a single run).
  // Recording a visit whose key is known changes nothing.
  std::string Key;
  std::string Serial;           // as the instrument reports it
  std::string SoftwareVersion;  // as the instrument reports it
  std::string BlockType;
  std::string Date;  // the start, ISO 8601 UTC: "2026-12-13T07:12:00Z"
  std::string Engineer;
  std::string Customer;
  std::string Site;
  std::string Plan;     // the plan file as given; empty for a single run
  std::string Outcome;  // the visit's outcome word
  std::optional<int> Exit;
  std::string Folder;  // where the visit folder (or record) was when it was recorded
  std::vector<TCheckEntry> Checks;
};

// An instrument as the history knows it.
struct TInstrumentEntry {
  std::string Serial;
  std::string SoftwareVersion;  // at its last visit
  std::string LastDate;         // its last visit's start
  std::string LastOutcome;      // its last visit's outcome word
  int Visits = 0;
};

// A visit as a line of an instrument's history.
struct TVisitLine {
  std::string Key;
  std::string Date;
  std::string SoftwareVersion;
  std::string Engineer;
  std::string Site;
  std::string Outcome;
  std::string Folder;
  int Checks = 0;
  int ChecksFailed = 0;  // checks whose outcome was FAILED or ERROR
};

// The latest visits of an instrument, and how many there are in all.
struct TVisitList {
  std::vector<TVisitLine> Lines;  // the latest visits asked for, oldest first
  std::size_t Total = 0;          // every visit of the instrument
  std::string FirstDate;          // the start of its first visit
  bool Empty() const { return Total == 0; }
};

// A visit's start and outcome word, as a visit at a time is read.
using TVisitOutcomeHandler = std::function<void(std::string_view Date, std::string_view Outcome)>;

// One key figure of one check across the visits of an instrument: the values
// that are numbers, taken in date order (what is kept of them does not grow with
// their number); the limit is the last visit's.
struct TFigureSeries {
  std::string ClassName;
  std::string CheckTitle;
  std::string Name;
  std::string Unit;
  std::optional<double> Low;
  std::optional<double> High;
  TSeriesValues Values;
  bool LowInclusive = true;
  bool HighInclusive = true;
};

// An instrument of the fleet as the store's summary of it holds it: who has it
// and where (at its latest visit), how its last visit went, the figure nearest
// its limit and when the instrument is due.
struct TFleetEntry {
  std::string Serial;
  std::string Customer;  // at its latest visit
  std::string Site;
  std::string LastDate;  // its latest visit's start
  std::string LastOutcome;
  // The figure nearest its limit: one past its limit at its last value, else
  // the one forecast to reach it first; Figure is empty where none is either.
  std::string CheckTitle;
  std::string Figure;
  std::string Unit;
  std::optional<double> Limit;  // the limit it moves toward (or is past)
  bool LowerLimit = false;
  bool LimitInclusive = true;  // the limit's value is itself allowed
  std::string Reaches;         // "2027-08-14": when it reaches it (its last value's date if past)
  bool Reached = false;        // past its limit at its last value
  std::string Certainty;       // the forecast's: "sure", "likely", "uncertain"; empty if reached
  // Due now: its latest visit failed. Else Due is the date its figure reaches
  // its limit, empty where nothing is forecast.
  bool DueNow = false;
  std::string Due;  // "2027-08-14"; the latest visit's day where due now
};

// Which instruments of the fleet to read, by what is due first (due now, then
// by date, then the ones nothing is forecast for; by serial where equal).
struct TFleetQuery {
  std::optional<std::string> Customer;
  std::optional<std::string> Site;
  // "2027-06-14": only the instruments due by that day (those due now among them).
  std::optional<std::string> DueBy;
  std::optional<std::size_t> Limit;  // at most this many; none: all
};

struct TFleetPage {
  std::vector<TFleetEntry> Instruments;
  bool More = false;  // the query matches more instruments than Limit
};

class IHistoryStore {
 public:
  virtual ~IHistoryStore() = default;
  // Keeps a visit; false when a visit with its key is kept already (nothing
  // changes then). Safe against another writer recording the same visit at the
  // same moment: exactly one of them keeps it.
  virtual bool Record(const TVisitEntry& Visit) = 0;
  // Every instrument, by serial.
  virtual std::vector<TInstrumentEntry> Instruments() = 0;
  // The Latest visits of one instrument (oldest first), with how many it has in
  // all and when the first was; empty for an unknown serial.
  virtual TVisitList Visits(const std::string& Serial, std::size_t Latest) = 0;
  // Each visit of one instrument, oldest first: its start and outcome.
  virtual void VisitOutcomes(const std::string& Serial, const TVisitOutcomeHandler& Each) = 0;
  // One whole visit by its key.
  virtual std::optional<TVisitEntry> Visit(const std::string& Key) = 0;
  // Every key figure of one instrument across its visits, by check and figure,
  // each value taken into its series as it is read (in date order).
  virtual std::vector<TFigureSeries> Trends(const std::string& Serial) = 0;
  // The instruments the query names, what is due first first; only the rows
  // shown are read.
  virtual TFleetPage Fleet(const TFleetQuery& Query) = 0;
  // Every visit's key with the fingerprint of what the history keeps of it
  // (history/Fingerprint.h), read in a few statements, not visit by visit: what
  // two stores hold is compared by these, without reading a visit whole.
  virtual std::map<std::string, std::uint64_t> Fingerprints() = 0;
  // The store as messages name it: "SQLite /home/x/.local/share/solvane/history.db",
  // "PostgreSQL db.example host, database service" (no password).
  virtual std::string Where() const = 0;
};

// Opens the store at Location: a "postgresql://" or "postgres://" URL or a
// "host=... dbname=..." connection string for PostgreSQL, else the path of an
// SQLite file. To keep visits, it is created (its folder made) or migrated to
// the current schema; to be read, it must be there at the current schema
// (EHistoryNoStore when it is not there). A store that is not a service history
// (another program's tables), or a path that is no regular file, is refused
// untouched.
std::unique_ptr<IHistoryStore> OpenHistory(const std::string& Location,
                                           TStoreAccess Access = TStoreAccess::Keep);

// A location, or a message that may quote one, as it may be shown: the password
// of "postgresql://user:secret@host" or "password=secret" reads "***".
std::string WithoutPassword(const std::string& Text);

// The default store: history.db in the user's data folder
// ($XDG_DATA_HOME/solvane, else ~/.local/share/solvane).
std::filesystem::path DefaultHistoryFile();

}  // namespace solvane::history
