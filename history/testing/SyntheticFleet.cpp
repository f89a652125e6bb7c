#include "history/testing/SyntheticFleet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <span>

#include "history/RowInserts.h"
#include "history/Schema.h"
#include "history/Store.h"

namespace solvane::history {
namespace {

namespace chr = std::chrono;

// Instruments written per transaction, and rows per INSERT: well inside both
// engines' limits on a statement's parameters and on its time.
constexpr int InstrumentsPerBatch = 100;
constexpr std::size_t RowsPerInsert = 400;

constexpr std::string_view InsertInstruments = "INSERT INTO instruments (serial) VALUES ";
constexpr std::size_t InstrumentColumns = 1;
constexpr std::string_view InsertSeries =
    "INSERT INTO series (id, serial, class_name, name, title, last_started) VALUES ";
constexpr std::size_t SeriesColumns = 6;
constexpr std::string_view InsertVisits =
    "INSERT INTO visits (id, visit_key, serial, software_version, block_type, started, engineer, "
    "customer, site, plan, outcome, exit_status, folder) VALUES ";
constexpr std::size_t VisitColumns = 13;
// The series keys each instrument has: its visits' figures.
constexpr std::int64_t SeriesEach = 4;

// The keys PostgreSQL's identity columns hand out next follow the ones written here.
constexpr std::string_view AdvanceKeys[] = {
    "SELECT setval(pg_get_serial_sequence('visits', 'id'), (SELECT MAX(id) FROM visits))",
    "SELECT setval(pg_get_serial_sequence('series', 'id'), (SELECT MAX(id) FROM series))"};

std::string VisitDate(chr::sys_days Day) {
  const chr::year_month_day D{Day};
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02uT09:00:00Z", static_cast<int>(D.year()),
                static_cast<unsigned>(D.month()), static_cast<unsigned>(D.day()));
  return Text;
}

std::string Shown(double Value, int Decimals) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

// A figure whose value follows from Value and its limits as a check would show it.
TFigureEntry Figure(std::string Name, double Value, int Decimals, std::string Unit,
                    std::optional<double> Low, std::optional<double> High,
                    bool LowInclusive = true) {
  const bool Failed =
      (Low && (LowInclusive ? Value < *Low : Value <= *Low)) || (High && Value > *High);
  return {std::move(Name), Shown(Value, Decimals), Value, std::move(Unit), Low, High,
          Failed,          LowInclusive,           true,  Decimals};
}

TCheckEntry Check(int N, std::string ClassName, int Number, std::string Title,
                  std::vector<TFigureEntry> Figures) {
  const bool Failed =
      std::any_of(Figures.begin(), Figures.end(), [](const TFigureEntry& F) { return F.Failed; });
  TCheckEntry C{N,
                std::move(ClassName),
                Number,
                std::move(Title),
                Failed ? "FAILED" : "PASSED",
                false,
                "",
                Failed ? 1 : 0,
                Failed ? "A figure is past its limit" : "",
                {}};
  C.Figures = std::move(Figures);
  return C;
}

// Writes rows of Columns values each, RowsPerInsert at a time.
void InsertRows(IConnection& Connection, std::string_view Head, std::size_t Columns,
                std::span<const TParam> Values) {
  for (std::size_t At = 0; At < Values.size(); At += RowsPerInsert * Columns) {
    const auto Chunk = Values.subspan(At, std::min(RowsPerInsert * Columns, Values.size() - At));
    std::string Sql(Head);
    for (std::size_t Row = 0, Number = 1; Row < Chunk.size() / Columns; ++Row) {
      Sql += Row == 0 ? "(" : ", (";
      for (std::size_t Column = 0; Column < Columns; ++Column, ++Number) {
        Sql += (Column == 0 ? "$" : ", $") + std::to_string(Number);
      }
      Sql += ")";
    }
    Connection.Run(Sql, Chunk);
  }
}

// The rows of a batch of instruments, with their keys: visits numbered from
// the batch's first instrument on, series likewise.
class TBatch {
 public:
  TBatch(int First, int End, int VisitsEach);
  void Write(IConnection& Connection) const;

 private:
  // A figure's series by its check's class and its name: its key.
  using TSeriesKeys = std::map<std::pair<std::string_view, std::string_view>, std::int64_t>;
  void AddVisit(const TVisitEntry& V, std::int64_t Id, std::int64_t FirstSeries,
                TSeriesKeys& Series);

  std::vector<std::string> Serials;
  std::vector<TVisitEntry> Visits;  // the rows' texts point into these
  std::vector<TParam> InstrumentRows, SeriesRows, VisitRows, CheckRows, FigureRows;
};

TBatch::TBatch(int First, int End, int VisitsEach) {
  for (int I = First; I < End; ++I) {
    Serials.push_back(SyntheticSerial(I));
    for (int V = 0; V < VisitsEach; ++V) {
      Visits.push_back(SyntheticVisit(I, V, VisitsEach));
    }
  }
  for (const std::string& Serial : Serials) {
    InstrumentRows.emplace_back(Serial);
  }
  for (std::size_t At = 0; At < Visits.size(); At += static_cast<std::size_t>(VisitsEach)) {
    const std::int64_t Instrument = First + static_cast<std::int64_t>(At) / VisitsEach;
    TSeriesKeys Series;
    for (int V = 0; V < VisitsEach; ++V) {
      AddVisit(Visits[At + static_cast<std::size_t>(V)], Instrument * VisitsEach + V + 1,
               Instrument * SeriesEach + 1, Series);
    }
    // The latest visit's title and start stand for each series.
    const TVisitEntry& Last = Visits[At + static_cast<std::size_t>(VisitsEach) - 1];
    for (const auto& [Key, Id] : Series) {
      const auto Of = std::find_if(Last.Checks.begin(), Last.Checks.end(),
                                   [&](const TCheckEntry& C) { return C.ClassName == Key.first; });
      SeriesRows.insert(SeriesRows.end(),
                        {Id, Last.Serial, Key.first, Key.second, Of->Title, Last.Date});
    }
  }
}

void TBatch::AddVisit(const TVisitEntry& V, std::int64_t Id, std::int64_t FirstSeries,
                      TSeriesKeys& Series) {
  VisitRows.insert(VisitRows.end(),
                   {Id, V.Key, V.Serial, V.SoftwareVersion, V.BlockType, V.Date, V.Engineer,
                    V.Customer, V.Site, V.Plan, V.Outcome, ParamOf(V.Exit), V.Folder});
  for (const TCheckEntry& C : V.Checks) {
    CheckRows.insert(CheckRows.end(),
                     {Id, std::int64_t{C.N}, C.ClassName, std::int64_t{C.Number}, C.Title,
                      C.Outcome, ParamOf(C.ByEngineer), ParamOf(C.Exit), C.Reason, C.JudgedBy});
    for (std::size_t I = 0; I < C.Figures.size(); ++I) {
      const TFigureEntry& F = C.Figures[I];
      // An instrument's series are numbered from FirstSeries on, as they appear.
      const auto [Place, New] = Series.try_emplace(
          {C.ClassName, F.Name}, FirstSeries + static_cast<std::int64_t>(Series.size()));
      if (static_cast<std::int64_t>(Series.size()) > SeriesEach) {
        throw EHistoryError("a synthetic instrument has more figures than keys for their series");
      }
      FigureRows.insert(
          FigureRows.end(),
          {Id, std::int64_t{C.N}, static_cast<std::int64_t>(I), F.Name, F.Text, ParamOf(F.Value),
           F.Unit, ParamOf(F.Low), ParamOf(F.High), ParamOf(F.Failed), Place->second, V.Date,
           ParamOf(F.LowInclusive), ParamOf(F.HighInclusive), ParamOf(F.Decimals)});
    }
  }
}

void TBatch::Write(IConnection& Connection) const {
  InsertRows(Connection, InsertInstruments, InstrumentColumns, InstrumentRows);
  InsertRows(Connection, InsertSeries, SeriesColumns, SeriesRows);
  InsertRows(Connection, InsertVisits, VisitColumns, VisitRows);
  InsertRows(Connection, InsertChecks, CheckColumns, CheckRows);
  InsertRows(Connection, InsertFigures, FigureColumns, FigureRows);
}

}  // namespace

std::string SyntheticSerial(int Instrument) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "FL-%05d", Instrument);
  return Text;
}

const std::vector<std::string>& SyntheticCustomers() {
  static const std::vector<std::string> Customers = {"Lab North", "Lab South", "Clinic East",
                                                     "University West", "Biotech Centre"};
  return Customers;
}

const std::vector<std::string>& SyntheticSites() {
  static const std::vector<std::string> Sites = {"Building 1", "Building 2", "Hall A",
                                                 "Basement lab"};
  return Sites;
}

TVisitEntry SyntheticVisit(int I, int V, int VisitsEach) {
  const auto LastDay = chr::sys_days{chr::year{2026} / chr::November / 2} + chr::days{I % 28};
  const std::string Date = VisitDate(LastDay - chr::days{30 * (VisitsEach - 1 - V)});
  const std::string Serial = SyntheticSerial(I);
  // Each instrument's own wear, as much over a shorter life as over 100
  // visits; and a little scatter from visit to visit.
  const double Life = 100.0 / VisitsEach;
  const double LampLoss = (I * 7) % 12 * Life;              // counts a month; 0 for some
  const double LampStart = 5000 + (I * 13) % 9 * 60;        // counts
  const double WheelSlowing = (I * 5) % 10 * 0.001 * Life;  // s a month
  const double Scatter = ((I * 31 + V * 17) % 7 - 3);       // -3 … 3
  TVisitEntry Visit{Serial + "|" + Date,
                    Serial,
                    "4.2.1",
                    "96-well",
                    Date,
                    "Field service",
                    SyntheticCustomers()[static_cast<std::size_t>(I) % SyntheticCustomers().size()],
                    SyntheticSites()[static_cast<std::size_t>(I / 5) % SyntheticSites().size()],
                    "optics-service.json",
                    "PASSED",
                    0,
                    "/visits/" + Serial + "/" + Date,
                    {}};
  Visit.Checks = {
      Check(1, "Checkpowersupply.TCheckPowerSupply", 1101, "1.1.1 Check Power Supply",
            {Figure("24 V supply", 24.0 + Scatter * 0.01, 2, "V", 22.8, 25.2)}),
      Check(2, "Checklamp.TCheckLamp", 2301, "2.3.1 Check Lamp",
            {Figure("Lamp intensity", LampStart - LampLoss * V + Scatter * 2, 0, "counts", 4500.0,
                    std::nullopt, false),
             {"Lamp on", "yes", std::nullopt, "", std::nullopt, std::nullopt}}),
      Check(3, "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime", 2305,
            "2.3.5 Filter Wheel Response Time",
            {Figure("EX wheel sweep", 1.8 + WheelSlowing * V + Scatter * 0.001, 3, "s",
                    std::nullopt, 3.0)}),
  };
  const bool Failed = std::any_of(Visit.Checks.begin(), Visit.Checks.end(),
                                  [](const TCheckEntry& C) { return C.Outcome == "FAILED"; });
  Visit.Outcome = Failed ? "FAILED" : "PASSED";
  Visit.Exit = Failed ? 1 : 0;
  return Visit;
}

void BulkFillFleet(const std::string& Location, TFleetSize Size,
                   void (*Progress)(int InstrumentsDone, int Instruments)) {
  const auto Connection = Connect(Location);
  Migrate(*Connection);
  for (int First = 0; First < Size.Instruments; First += InstrumentsPerBatch) {
    const int Last = std::min(First + InstrumentsPerBatch, Size.Instruments);
    const TBatch Batch(First, Last, Size.VisitsEach);
    InTransaction(*Connection, [&] { Batch.Write(*Connection); });
    if (Progress) {
      Progress(Last, Size.Instruments);
    }
  }
  InTransaction(*Connection, [&] {
    if (Connection->Engine() == TEngine::PostgreSQL) {
      for (const std::string_view Statement : AdvanceKeys) {
        Connection->Run(Statement);
      }
    }
    FillFleet(*Connection);
  });
}

}  // namespace solvane::history
