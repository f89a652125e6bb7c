#include "history/Schema.h"

#include <array>
#include <string>

#include "history/Store.h"

namespace solvane::history {
namespace {

// Each migration is its statements, separated by ';' ("{id}" is the engine's
// generated key column), then what it fills that SQL cannot work out.
struct TMigration {
  std::string_view Statements;
  void (*Fill)(IConnection&) = nullptr;
};

constexpr std::array<TMigration, 5> Migrations = {{
    // 1: instruments, their visits, each visit's checks and each check's key
    // figures.
    {R"(CREATE TABLE instruments (
         serial TEXT PRIMARY KEY);
       CREATE TABLE visits (
         id {id},
         visit_key TEXT NOT NULL UNIQUE,
         serial TEXT NOT NULL REFERENCES instruments (serial),
         software_version TEXT NOT NULL,
         block_type TEXT NOT NULL,
         started TEXT NOT NULL,
         engineer TEXT NOT NULL,
         customer TEXT NOT NULL,
         site TEXT NOT NULL,
         plan TEXT NOT NULL,
         outcome TEXT NOT NULL,
         exit_status INTEGER,
         folder TEXT NOT NULL);
       CREATE TABLE checks (
         visit BIGINT NOT NULL REFERENCES visits (id),
         n INTEGER NOT NULL,
         class_name TEXT NOT NULL,
         number INTEGER NOT NULL,
         title TEXT NOT NULL,
         outcome TEXT NOT NULL,
         by_engineer INTEGER NOT NULL,
         exit_status INTEGER,
         reason TEXT NOT NULL,
         PRIMARY KEY (visit, n));
       CREATE TABLE figures (
         visit BIGINT NOT NULL,
         check_n INTEGER NOT NULL,
         i INTEGER NOT NULL,
         name TEXT NOT NULL,
         shown TEXT NOT NULL,
         value DOUBLE PRECISION,
         unit TEXT NOT NULL,
         low DOUBLE PRECISION,
         high DOUBLE PRECISION,
         failed INTEGER NOT NULL,
         PRIMARY KEY (visit, check_n, i),
         FOREIGN KEY (visit, check_n) REFERENCES checks (visit, n)))"},
    // 2: each figure of an instrument is a series, and its values are read in
    // date order from one index, without joining visits and checks.
    {R"(CREATE TABLE series (
         id {id},
         serial TEXT NOT NULL REFERENCES instruments (serial),
         class_name TEXT NOT NULL,
         name TEXT NOT NULL,
         title TEXT NOT NULL,
         last_started TEXT NOT NULL,
         UNIQUE (serial, class_name, name));
       INSERT INTO series (serial, class_name, name, title, last_started)
         SELECT v.serial, c.class_name, f.name, MAX(c.title), MAX(v.started)
         FROM figures f JOIN checks c ON c.visit = f.visit AND c.n = f.check_n
         JOIN visits v ON v.id = f.visit
         GROUP BY v.serial, c.class_name, f.name;
       ALTER TABLE figures ADD COLUMN series BIGINT REFERENCES series (id);
       ALTER TABLE figures ADD COLUMN started TEXT;
       UPDATE figures SET
         started = (SELECT v.started FROM visits v WHERE v.id = figures.visit),
         series = (SELECT s.id FROM series s
                   JOIN visits v ON v.serial = s.serial
                   JOIN checks c ON c.class_name = s.class_name
                   WHERE v.id = figures.visit AND c.visit = figures.visit
                     AND c.n = figures.check_n AND s.name = figures.name);
       CREATE INDEX series_of_serial ON series (serial, id);
       CREATE INDEX figures_by_series
         ON figures (series, started, visit, check_n, value, failed, unit, low, high);
       CREATE INDEX visits_by_serial ON visits (serial, started))"},
    // 3: who judged a check without a verdict of its own: "engineer" after
    // watching it, "plan" or "script" in advance; empty for the check's own
    // verdict. Earlier visits said only "by the engineer".
    {R"(ALTER TABLE checks ADD COLUMN judged_by TEXT NOT NULL DEFAULT '';
       UPDATE checks SET judged_by = 'engineer' WHERE by_engineer <> 0)"},
    // 4: whether a limit's end is itself allowed ("> 4500" is a limit the
    // instrument states at run time; every earlier limit allowed its ends), the
    // decimals a value was shown with (unknown for earlier values), and the
    // trends' index covers them.
    {R"(ALTER TABLE figures ADD COLUMN low_inclusive INTEGER NOT NULL DEFAULT 1;
       ALTER TABLE figures ADD COLUMN high_inclusive INTEGER NOT NULL DEFAULT 1;
       ALTER TABLE figures ADD COLUMN decimals INTEGER;
       DROP INDEX figures_by_series;
       CREATE INDEX figures_by_series ON figures (series, started, visit, check_n, value, failed,
         unit, low, high, low_inclusive, high_inclusive, decimals))"},
    // 5: the fleet: a summary per instrument, kept with every visit, read by
    // what is due first (due_rank: 0 due now, its latest visit failed; 1 a
    // figure's limit is reached on the day due; 2 nothing is forecast, due
    // empty), for the whole fleet, a customer, a site or both. Filled from
    // each instrument's latest visit and its figures' trends.
    {R"(CREATE TABLE fleet (
         serial TEXT PRIMARY KEY REFERENCES instruments (serial),
         customer TEXT NOT NULL,
         site TEXT NOT NULL,
         last_started TEXT NOT NULL,
         last_outcome TEXT NOT NULL,
         check_title TEXT NOT NULL,
         figure TEXT NOT NULL,
         unit TEXT NOT NULL,
         limit_value DOUBLE PRECISION,
         lower_limit INTEGER NOT NULL,
         limit_inclusive INTEGER NOT NULL,
         reaches TEXT NOT NULL,
         reached INTEGER NOT NULL,
         certainty TEXT NOT NULL,
         due_rank INTEGER NOT NULL,
         due TEXT NOT NULL);
       CREATE INDEX fleet_by_due ON fleet (due_rank, due, serial);
       CREATE INDEX fleet_by_customer ON fleet (customer, due_rank, due, serial);
       CREATE INDEX fleet_by_customer_site ON fleet (customer, site, due_rank, due, serial);
       CREATE INDEX fleet_by_site ON fleet (site, due_rank, due, serial))",
     FillFleet},
}};

std::string_view IdColumn(TEngine Engine) {
  return Engine == TEngine::SQLite ? "INTEGER PRIMARY KEY"
                                   : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
}

void RunStatements(IConnection& Connection, std::string_view Text) {
  std::string All(Text);
  for (auto At = All.find("{id}"); At != std::string::npos; At = All.find("{id}", At)) {
    All.replace(At, 4, IdColumn(Connection.Engine()));
  }
  std::string_view Rest = All;
  while (!Rest.empty()) {
    const auto End = Rest.find(';');
    Connection.Run(Rest.substr(0, End));
    Rest = End == std::string_view::npos ? std::string_view{} : Rest.substr(End + 1);
  }
}

// Only one opener migrates at a time: the write transaction holds SQLite's
// write lock; PostgreSQL takes a lock of its own for the schema.
void LockSchema(IConnection& Connection) {
  if (Connection.Engine() == TEngine::PostgreSQL) {
    Connection.Run("SELECT pg_advisory_xact_lock(7418830512)");
  }
  Connection.Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)");
}

void RefuseNewer(IConnection& Connection, int Version) {
  throw EHistoryError("The history store " + Connection.Where() + " has schema version " +
                      std::to_string(Version) + "; this program knows versions up to " +
                      std::to_string(CurrentSchemaVersion()) +
                      ": use a newer solvane with this store");
}

}  // namespace

int CurrentSchemaVersion() {
  return static_cast<int>(Migrations.size());
}

int SchemaVersion(IConnection& Connection) {
  int Version = 0;
  Connection.Run("SELECT COALESCE(MAX(version), 0) FROM schema_version", {},
                 [&](const IRow& Row) { Version = static_cast<int>(Row.Int(0)); });
  return Version;
}

void RequireCurrentSchema(IConnection& Connection) {
  int Version = 0;
  try {
    Version = SchemaVersion(Connection);
  } catch (const EHistoryTimedOut&) {
    throw;  // a store that did not answer says nothing of its schema
  } catch (const EHistoryError&) {
    Version = 0;  // an empty store: no schema yet
  }
  if (Version > CurrentSchemaVersion()) {
    RefuseNewer(Connection, Version);
  }
  if (Version < CurrentSchemaVersion()) {
    throw EHistoryError("The history store " + Connection.Where() + " has schema version " +
                        std::to_string(Version) + ", older than this program's " +
                        std::to_string(CurrentSchemaVersion()) +
                        ": keep a visit in it, or import one, to bring it up to date first");
  }
}

void Migrate(IConnection& Connection, int Target) {
  for (bool Done = false; !Done;) {
    InTransaction(Connection, [&] {
      LockSchema(Connection);
      const int Version = SchemaVersion(Connection);
      if (Version > CurrentSchemaVersion()) {
        RefuseNewer(Connection, Version);
      }
      Done = Version >= Target;
      if (!Done) {
        const TMigration& Next = Migrations[static_cast<std::size_t>(Version)];
        RunStatements(Connection, Next.Statements);
        if (Next.Fill) {
          Next.Fill(Connection);
        }
        const TParam Reached[] = {std::int64_t{Version + 1}};
        Connection.Run("INSERT INTO schema_version (version) VALUES ($1)", Reached);
      }
    });
  }
}

}  // namespace solvane::history
