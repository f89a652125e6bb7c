#include "history/Store.h"

#include "engine/Outcome.h"
#include "history/Fingerprint.h"
#include "history/RowInserts.h"
#include "history/Schema.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace solvane::history {
namespace {

// At most this many rows go into one INSERT, which keeps every statement well
// inside both engines' limits on parameters.
constexpr std::size_t RowsPerInsert = 100;

constexpr std::string_view InsertInstrument =
    "INSERT INTO instruments (serial) VALUES ($1) ON CONFLICT (serial) DO NOTHING";
constexpr std::string_view LockInstrument =
    "SELECT serial FROM instruments WHERE serial = $1 FOR UPDATE";
constexpr std::string_view InsertVisit =
    "INSERT INTO visits (visit_key, serial, software_version, block_type, started, engineer, "
    "customer, site, plan, outcome, exit_status, folder) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
    "ON CONFLICT (visit_key) DO NOTHING RETURNING id";
// A series takes the title of its latest visit.
constexpr std::string_view InsertSeries =
    "INSERT INTO series (serial, class_name, name, title, last_started) VALUES ";
constexpr std::string_view UpdateSeries =
    " ON CONFLICT (serial, class_name, name) DO UPDATE SET title = excluded.title, "
    "last_started = excluded.last_started WHERE excluded.last_started >= series.last_started";
constexpr std::size_t SeriesColumns = 5;
constexpr std::string_view SelectSeries =
    "SELECT id, class_name, name FROM series WHERE serial = $1";

constexpr std::string_view SelectInstruments =
    "SELECT i.serial, v.software_version, v.started, v.outcome, "
    "(SELECT COUNT(*) FROM visits w WHERE w.serial = i.serial) "
    "FROM instruments i JOIN visits v ON v.id = (SELECT w.id FROM visits w "
    "WHERE w.serial = i.serial ORDER BY w.started DESC, w.id DESC LIMIT 1) "
    "ORDER BY i.serial";
// An instrument's latest visits, newest first, and its count and first start:
// both from visits_by_serial (serial, started), reading no other visit.
constexpr std::string_view SelectLatestVisitLines =
    "SELECT v.visit_key, v.started, v.software_version, v.engineer, v.site, v.outcome, v.folder, "
    "(SELECT COUNT(*) FROM checks c WHERE c.visit = v.id), "
    "(SELECT COUNT(*) FROM checks c WHERE c.visit = v.id AND c.outcome IN ($2, $3)) "
    "FROM visits v WHERE v.serial = $1 ORDER BY v.started DESC, v.id DESC LIMIT $4";
constexpr std::string_view SelectVisitCount =
    "SELECT COUNT(*), MIN(started) FROM visits WHERE serial = $1";
constexpr std::string_view SelectVisitOutcomes =
    "SELECT started, outcome FROM visits WHERE serial = $1 ORDER BY started";
constexpr std::string_view SelectVisit =
    "SELECT id, visit_key, serial, software_version, block_type, started, engineer, customer, "
    "site, plan, outcome, exit_status, folder FROM visits WHERE visit_key = $1";
constexpr std::string_view SelectChecks =
    "SELECT n, class_name, number, title, outcome, by_engineer, exit_status, reason, judged_by "
    "FROM checks WHERE visit = $1 ORDER BY n";
constexpr std::string_view SelectFigures =
    "SELECT check_n, name, shown, value, unit, low, high, failed, low_inclusive, high_inclusive, "
    "decimals FROM figures WHERE visit = $1 ORDER BY check_n, i";
// An instrument's trends in two steps: its series by check class and figure,
// then the values of each series by date, straight from figures_by_series
// (series, started, visit, check_n, ...) in its order: no join and no sort, and
// no value carries its series' texts.
constexpr std::string_view SelectTrendSeries =
    "SELECT id, class_name, name, title FROM series WHERE serial = $1 ORDER BY class_name, name";
constexpr std::string_view SelectTrendPoints =
    "SELECT started, value, failed, unit, low, high, low_inclusive, high_inclusive, decimals "
    "FROM figures WHERE series = $1 AND value IS NOT NULL ORDER BY started, visit, check_n";

// Every visit's content in three statements, in the order its fingerprint takes
// it (history/Fingerprint.h): a store of thousands of visits is compared in
// three round trips, not three per visit. A column's letter says how it is read:
// T a text, I an integer, R a number, each possibly NULL.
constexpr std::string_view SelectVisitPrints =
    "SELECT id, visit_key, serial, software_version, block_type, started, engineer, customer, "
    "site, plan, outcome, exit_status FROM visits";
constexpr std::string_view VisitPrintColumns = "TTTTTTTTTI";
constexpr std::string_view SelectCheckPrints =
    "SELECT visit, n, class_name, number, title, outcome, by_engineer, judged_by, exit_status, "
    "reason FROM checks ORDER BY visit, n";
constexpr std::string_view CheckPrintColumns = "ITITTITIT";
constexpr std::string_view SelectFigurePrints =
    "SELECT visit, check_n, i, name, shown, value, unit, low, high, failed, low_inclusive, "
    "high_inclusive, decimals FROM figures ORDER BY visit, check_n, i";
constexpr std::string_view FigurePrintColumns = "IITTRTRRIIII";

// A figure's series: its check's class and its name.
using TSeriesKey = std::pair<std::string, std::string>;

int CountOf(const IRow& Row, int Column) {
  return static_cast<int>(Row.Int(Column));
}

// Adds the columns from First on, each read as Columns says.
void AddColumns(TFingerprint& Print, const IRow& Row, int First, std::string_view Columns) {
  for (int Column = First; const char Kind : Columns) {
    if (Row.IsNull(Column)) {
      Print.Null();
    } else if (Kind == 'T') {
      Print.Add(Row.Text(Column));
    } else if (Kind == 'I') {
      Print.Add(Row.Int(Column));
    } else {
      Print.Add(Row.Real(Column));
    }
    ++Column;
  }
}

// "($1, $2), ($3, $4)" for Rows rows of Columns values.
std::string ValuesList(std::size_t Rows, std::size_t Columns) {
  std::string Text;
  for (std::size_t Row = 0, Number = 1; Row < Rows; ++Row) {
    Text += Row == 0 ? "(" : ", (";
    for (std::size_t Column = 0; Column < Columns; ++Column, ++Number) {
      Text += (Column == 0 ? "$" : ", $") + std::to_string(Number);
    }
    Text += ")";
  }
  return Text;
}

// Inserts rows of Columns values each, RowsPerInsert at a time: Head, the
// rows, Tail.
void InsertRows(IConnection& Connection, std::string_view Head, std::size_t Columns,
                std::span<const TParam> Values, std::string_view Tail = {}) {
  for (std::size_t At = 0; At < Values.size(); At += RowsPerInsert * Columns) {
    const auto Chunk = Values.subspan(At, std::min(RowsPerInsert * Columns, Values.size() - At));
    Connection.Run(
        std::string(Head) + ValuesList(Chunk.size() / Columns, Columns) + std::string(Tail), Chunk);
  }
}

class TSqlStore : public IHistoryStore {
 public:
  explicit TSqlStore(std::unique_ptr<IConnection> Connection_)
      : Connection(std::move(Connection_)) {}
  bool Record(const TVisitEntry& Visit) override;
  std::vector<TInstrumentEntry> Instruments() override;
  TVisitList Visits(const std::string& Serial, std::size_t Latest) override;
  void VisitOutcomes(const std::string& Serial, const TVisitOutcomeHandler& Each) override;
  std::optional<TVisitEntry> Visit(const std::string& Key) override;
  std::vector<TFigureSeries> Trends(const std::string& Serial) override;
  TFleetPage Fleet(const TFleetQuery& Query) override;
  std::map<std::string, std::uint64_t> Fingerprints() override;
  std::string Where() const override { return Connection->Where(); }

 private:
  std::optional<std::int64_t> InsertVisitRow(const TVisitEntry& Visit);
  std::map<TSeriesKey, std::int64_t> SeriesOf(const TVisitEntry& Visit);
  void InsertCheckRows(std::int64_t Id, const TVisitEntry& Visit);
  void ReadChecks(std::int64_t Id, TVisitEntry& Visit);

  // One statement at a time on the connection, whichever thread asks.
  std::mutex Lock;
  std::unique_ptr<IConnection> Connection;
};

std::optional<std::int64_t> TSqlStore::InsertVisitRow(const TVisitEntry& V) {
  const TParam Instrument[] = {V.Serial};
  Connection->Run(InsertInstrument, Instrument);
  if (Connection->Engine() == TEngine::PostgreSQL) {
    // Writers of one instrument take turns, so that each one's summary sees
    // the visits the others kept (SQLite's write lock does this for the store).
    Connection->Run(LockInstrument, Instrument);
  }
  const TParam Values[] = {V.Key,  V.Serial,   V.SoftwareVersion, V.BlockType,
                           V.Date, V.Engineer, V.Customer,        V.Site,
                           V.Plan, V.Outcome,  ParamOf(V.Exit),   V.Folder};
  std::optional<std::int64_t> Id;
  Connection->Run(InsertVisit, Values, [&](const IRow& Row) { Id = Row.Int(0); });
  return Id;
}

// Makes the series of the visit's figures known, and gives their ids.
std::map<TSeriesKey, std::int64_t> TSqlStore::SeriesOf(const TVisitEntry& Visit) {
  std::map<TSeriesKey, std::string_view> Titles;
  for (const TCheckEntry& C : Visit.Checks) {
    for (const TFigureEntry& F : C.Figures) {
      Titles[{C.ClassName, F.Name}] = C.Title;
    }
  }
  std::vector<TParam> Values;
  for (const auto& [Key, Title] : Titles) {
    Values.insert(Values.end(), {Visit.Serial, Key.first, Key.second, Title, Visit.Date});
  }
  InsertRows(*Connection, InsertSeries, SeriesColumns, Values, UpdateSeries);
  std::map<TSeriesKey, std::int64_t> Ids;
  const TParam Serial[] = {Visit.Serial};
  Connection->Run(SelectSeries, Serial, [&](const IRow& Row) {
    Ids.emplace(TSeriesKey{Row.Text(1), Row.Text(2)}, Row.Int(0));
  });
  return Ids;
}

void TSqlStore::InsertCheckRows(std::int64_t Id, const TVisitEntry& Visit) {
  const std::map<TSeriesKey, std::int64_t> Series = SeriesOf(Visit);
  std::vector<TParam> CheckValues, FigureValues;
  for (const TCheckEntry& C : Visit.Checks) {
    CheckValues.insert(CheckValues.end(),
                       {Id, std::int64_t{C.N}, C.ClassName, std::int64_t{C.Number}, C.Title,
                        C.Outcome, ParamOf(C.ByEngineer), ParamOf(C.Exit), C.Reason, C.JudgedBy});
    for (std::size_t I = 0; I < C.Figures.size(); ++I) {
      const TFigureEntry& F = C.Figures[I];
      FigureValues.insert(FigureValues.end(),
                          {Id, std::int64_t{C.N}, static_cast<std::int64_t>(I), F.Name, F.Text,
                           ParamOf(F.Value), F.Unit, ParamOf(F.Low), ParamOf(F.High),
                           ParamOf(F.Failed), Series.at({C.ClassName, F.Name}), Visit.Date,
                           ParamOf(F.LowInclusive), ParamOf(F.HighInclusive), ParamOf(F.Decimals)});
    }
  }
  InsertRows(*Connection, InsertChecks, CheckColumns, CheckValues);
  InsertRows(*Connection, InsertFigures, FigureColumns, FigureValues);
}

bool TSqlStore::Record(const TVisitEntry& Visit) {
  const std::lock_guard Guard(Lock);
  bool Kept = false;
  InTransaction(*Connection, [&] {
    const auto Id = InsertVisitRow(Visit);
    if (Id) {
      InsertCheckRows(*Id, Visit);
      RefreshFleetRow(*Connection, Visit.Serial);
    }
    Kept = Id.has_value();
  });
  return Kept;
}

std::vector<TInstrumentEntry> TSqlStore::Instruments() {
  const std::lock_guard Guard(Lock);
  std::vector<TInstrumentEntry> Entries;
  Connection->Run(SelectInstruments, {}, [&](const IRow& Row) {
    Entries.push_back({std::string(Row.Text(0)), std::string(Row.Text(1)), std::string(Row.Text(2)),
                       std::string(Row.Text(3)), CountOf(Row, 4)});
  });
  return Entries;
}

TVisitList TSqlStore::Visits(const std::string& Serial, std::size_t Latest) {
  const std::lock_guard Guard(Lock);
  TVisitList List;
  const TParam Instrument[] = {Serial};
  Connection->Run(SelectVisitCount, Instrument, [&](const IRow& Row) {
    List.Total = static_cast<std::size_t>(Row.Int(0));
    List.FirstDate = Row.IsNull(1) ? "" : Row.Text(1);
  });
  const TParam Params[] = {Serial, engine::OutcomeName(engine::TOutcome::Failed),
                           engine::OutcomeName(engine::TOutcome::CheckError),
                           static_cast<std::int64_t>(Latest)};
  Connection->Run(SelectLatestVisitLines, Params, [&](const IRow& Row) {
    List.Lines.push_back({std::string(Row.Text(0)), std::string(Row.Text(1)),
                          std::string(Row.Text(2)), std::string(Row.Text(3)),
                          std::string(Row.Text(4)), std::string(Row.Text(5)),
                          std::string(Row.Text(6)), CountOf(Row, 7), CountOf(Row, 8)});
  });
  std::reverse(List.Lines.begin(), List.Lines.end());
  // A visit kept between the two steps is counted with the next reading.
  List.Total = std::max(List.Total, List.Lines.size());
  return List;
}

void TSqlStore::VisitOutcomes(const std::string& Serial, const TVisitOutcomeHandler& Each) {
  const std::lock_guard Guard(Lock);
  const TParam Params[] = {Serial};
  Connection->Run(SelectVisitOutcomes, Params,
                  [&](const IRow& Row) { Each(Row.Text(0), Row.Text(1)); });
}

void TSqlStore::ReadChecks(std::int64_t Id, TVisitEntry& Visit) {
  const TParam Params[] = {Id};
  Connection->Run(SelectChecks, Params, [&](const IRow& Row) {
    Visit.Checks.push_back({CountOf(Row, 0),
                            std::string(Row.Text(1)),
                            CountOf(Row, 2),
                            std::string(Row.Text(3)),
                            std::string(Row.Text(4)),
                            Row.Int(5) != 0,
                            std::string(Row.Text(8)),
                            IntOf(Row, 6),
                            std::string(Row.Text(7)),
                            {}});
  });
  Connection->Run(SelectFigures, Params, [&](const IRow& Row) {
    const int N = CountOf(Row, 0);
    const auto Check = std::find_if(Visit.Checks.begin(), Visit.Checks.end(),
                                    [&](const TCheckEntry& C) { return C.N == N; });
    Check->Figures.push_back({std::string(Row.Text(1)), std::string(Row.Text(2)), RealOf(Row, 3),
                              std::string(Row.Text(4)), RealOf(Row, 5), RealOf(Row, 6),
                              Row.Int(7) != 0, Row.Int(8) != 0, Row.Int(9) != 0, IntOf(Row, 10)});
  });
}

std::optional<TVisitEntry> TSqlStore::Visit(const std::string& Key) {
  const std::lock_guard Guard(Lock);
  const TParam Params[] = {Key};
  std::optional<TVisitEntry> Visit;
  std::int64_t Id = 0;
  Connection->Run(SelectVisit, Params, [&](const IRow& Row) {
    Id = Row.Int(0);
    Visit = TVisitEntry{std::string(Row.Text(1)),
                        std::string(Row.Text(2)),
                        std::string(Row.Text(3)),
                        std::string(Row.Text(4)),
                        std::string(Row.Text(5)),
                        std::string(Row.Text(6)),
                        std::string(Row.Text(7)),
                        std::string(Row.Text(8)),
                        std::string(Row.Text(9)),
                        std::string(Row.Text(10)),
                        IntOf(Row, 11),
                        std::string(Row.Text(12)),
                        {}};
  });
  if (Visit) {
    ReadChecks(Id, *Visit);
  }
  return Visit;
}

std::vector<TFigureSeries> TSqlStore::Trends(const std::string& Serial) {
  const std::lock_guard Guard(Lock);
  return ReadTrends(*Connection, Serial);
}

TFleetPage TSqlStore::Fleet(const TFleetQuery& Query) {
  const std::lock_guard Guard(Lock);
  return ReadFleet(*Connection, Query);
}

// A check or figure row of a visit recorded after the visits were read (its
// transaction committed between the statements) is left out with its visit.
std::map<std::string, std::uint64_t> TSqlStore::Fingerprints() {
  const std::lock_guard Guard(Lock);
  std::unordered_map<std::int64_t, std::pair<std::string, TFingerprint>> Prints;
  Connection->Run(SelectVisitPrints, {}, [&](const IRow& Row) {
    auto& [Key, Print] = Prints[Row.Int(0)];
    Key = Row.Text(1);
    AddColumns(Print, Row, 2, VisitPrintColumns);
  });
  const auto AddRow = [&](std::string_view Columns) {
    return [&Prints, Columns](const IRow& Row) {
      if (const auto Found = Prints.find(Row.Int(0)); Found != Prints.end()) {
        AddColumns(Found->second.second, Row, 1, Columns);
      }
    };
  };
  Connection->Run(SelectCheckPrints, {}, AddRow(CheckPrintColumns));
  Connection->Run(SelectFigurePrints, {}, AddRow(FigurePrintColumns));
  std::map<std::string, std::uint64_t> ByKey;
  for (const auto& [Id, Entry] : Prints) {
    ByKey.emplace(Entry.first, Entry.second.Value());
  }
  return ByKey;
}

}  // namespace

namespace {

// Takes each value of a series as it is read; the unit and limits are those of
// its last value.
void ReadTrendPoints(IConnection& Connection, std::int64_t Id, TFigureSeries& Series) {
  const TParam Params[] = {Id};
  Connection.Run(SelectTrendPoints, Params, [&](const IRow& Row) {
    Series.Values.Add({std::string(Row.Text(0)), Row.Real(1), Row.Int(2) != 0, IntOf(Row, 8)});
    Series.Unit = Row.Text(3);
    Series.Low = RealOf(Row, 4);
    Series.High = RealOf(Row, 5);
    Series.LowInclusive = Row.Int(6) != 0;
    Series.HighInclusive = Row.Int(7) != 0;
  });
}

}  // namespace

// A series without a number (a figure that is a word) is left out.
std::vector<TFigureSeries> ReadTrends(IConnection& Connection, const std::string& Serial) {
  const TParam Params[] = {Serial};
  std::vector<TFigureSeries> Series;
  std::vector<std::int64_t> Ids;
  Connection.Run(SelectTrendSeries, Params, [&](const IRow& Row) {
    Ids.push_back(Row.Int(0));
    Series.push_back({std::string(Row.Text(1)),
                      std::string(Row.Text(3)),
                      std::string(Row.Text(2)),
                      {},
                      {},
                      {},
                      {}});
  });
  for (std::size_t I = 0; I < Series.size(); ++I) {
    ReadTrendPoints(Connection, Ids[I], Series[I]);
  }
  std::erase_if(Series, [](const TFigureSeries& S) { return S.Values.Count() == 0; });
  return Series;
}

std::unique_ptr<IHistoryStore> MakeStore(std::unique_ptr<IConnection> Connection) {
  return std::make_unique<TSqlStore>(std::move(Connection));
}

std::string NothingKeptYet(const std::string& Where) {
  return "The history " + Where +
         " holds no visit yet: a finished visit is kept there, and `solvane history import DIR` "
         "brings in earlier ones.";
}

std::unique_ptr<IHistoryStore> OpenHistory(const std::string& Location, TStoreAccess Access) {
  auto Connection = Connect(Location, Access);
  if (Access == TStoreAccess::Keep) {
    Migrate(*Connection);
  } else {
    RequireCurrentSchema(*Connection);
  }
  return MakeStore(std::move(Connection));
}

std::filesystem::path DefaultHistoryFile() {
  const char* DataHome = std::getenv("XDG_DATA_HOME");
  if (DataHome && std::filesystem::path(DataHome).is_absolute()) {
    return std::filesystem::path(DataHome) / "solvane" / "history.db";
  }
  const char* Home = std::getenv("HOME");
  if (!Home || !*Home) {
    throw EHistoryError(
        "No folder for the service history: neither XDG_DATA_HOME nor HOME is set; give "
        "--history PATH");
  }
  return std::filesystem::path(Home) / ".local" / "share" / "solvane" / "history.db";
}

}  // namespace solvane::history
