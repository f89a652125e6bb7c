#include "history/Connection.h"

#include <libpq-fe.h>

#include <charconv>
#include <exception>
#include <regex>
#include <vector>

namespace solvane::history {

std::string WithoutPassword(const std::string& Text) {
  static const std::regex UrlPassword(R"(([a-zA-Z]+://[^:/@\s]*):[^@\s]*@)");
  static const std::regex KeyPassword(R"((password\s*=\s*)('[^']*'|[^\s&]*))");
  return std::regex_replace(std::regex_replace(Text, UrlPassword, "$1:***@"), KeyPassword, "$1***");
}

namespace {

struct TFinishConn {
  void operator()(PGconn* Conn) const { PQfinish(Conn); }
};
struct TClearResult {
  void operator()(PGresult* Result) const { PQclear(Result); }
};
struct TFreeOptions {
  void operator()(PQconninfoOption* Options) const { PQconninfoFree(Options); }
};
using TConn = std::unique_ptr<PGconn, TFinishConn>;
using TResult = std::unique_ptr<PGresult, TClearResult>;
using TOptions = std::unique_ptr<PQconninfoOption, TFreeOptions>;

// SQLSTATEs of a statement the session's time-outs stopped: a lock not granted
// within lock_timeout, and a statement cancelled (by statement_timeout: the
// program sends no cancel of its own).
constexpr std::string_view LockNotGranted = "55P03";
constexpr std::string_view StatementCancelled = "57014";

bool Is(const char* State, std::string_view Code) {
  return State && std::string_view(State) == Code;
}

// SQLSTATEs of a transaction another writer made fail: serialization failure
// and deadlock.
bool IsBusy(const char* State) {
  return Is(State, "40001") || Is(State, "40P01");
}

// "10 s", "1.5 s" (to the tenth below).
std::string Seconds(std::chrono::milliseconds Wait) {
  const auto Tenths = Wait.count() / 100;
  return std::to_string(Tenths / 10) + (Tenths % 10 == 0 ? "" : "." + std::to_string(Tenths % 10)) +
         " s";
}

// The store as messages name it, from the connection string alone.
std::string Describe(const std::string& ConnectionString) {
  char* Error = nullptr;
  const TOptions Options(PQconninfoParse(ConnectionString.c_str(), &Error));
  PQfreemem(Error);
  if (!Options) {
    return "PostgreSQL " + WithoutPassword(ConnectionString);
  }
  std::string Host = "local socket", Database;
  for (const PQconninfoOption* Option = Options.get(); Option->keyword; ++Option) {
    const std::string_view Keyword = Option->keyword;
    if (Option->val && *Option->val && Keyword == "host") {
      Host = Option->val;
    } else if (Option->val && *Option->val && Keyword == "dbname") {
      Database = Option->val;
    }
  }
  return "PostgreSQL " + Host + (Database.empty() ? "" : ", database " + Database);
}

class TPostgresRow : public IRow {
 public:
  TPostgresRow(const PGresult* Result_, int Row_) : Result(Result_), Row(Row_) {}
  bool IsNull(int Column) const override { return PQgetisnull(Result, Row, Column) != 0; }
  std::string_view Text(int Column) const override {
    return {PQgetvalue(Result, Row, Column),
            static_cast<std::size_t>(PQgetlength(Result, Row, Column))};
  }
  std::int64_t Int(int Column) const override {
    std::int64_t Value = 0;
    const std::string_view Chars = Text(Column);
    std::from_chars(Chars.data(), Chars.data() + Chars.size(), Value);
    return Value;
  }
  double Real(int Column) const override {
    double Value = 0;
    const std::string_view Chars = Text(Column);
    std::from_chars(Chars.data(), Chars.data() + Chars.size(), Value);
    return Value;
  }

 private:
  const PGresult* Result;
  int Row;
};

class TPostgresConnection : public IConnection {
 public:
  TPostgresConnection(const std::string& ConnectionString, TStoreAccess Access);
  TEngine Engine() const override { return TEngine::PostgreSQL; }
  std::string Where() const override { return Name; }
  void Run(std::string_view Sql, std::span<const TParam> Params,
           const TRowHandler& EachRow) override;

 private:
  [[noreturn]] void Fail(std::string_view Doing, const char* Reason, const char* State) const;
  void LimitWaits();

  std::string Name;
  TConn Conn;
  // The session's time-outs in force, for the message of a statement they stop.
  std::chrono::milliseconds LockWait{0};
  std::chrono::milliseconds StatementWait{0};
};

TPostgresConnection::TPostgresConnection(const std::string& ConnectionString, TStoreAccess Access)
    : Name(Describe(ConnectionString)) {
  // The caller's own settings come last and win.
  const std::string ConnectWait = std::to_string(TPostgresWaits::ConnectWait.count());
  const char* Keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* Values[] = {ConnectWait.c_str(), "solvane", ConnectionString.c_str(), nullptr};
  Conn.reset(PQconnectdbParams(Keywords, Values, 1));
  if (!Conn || PQstatus(Conn.get()) != CONNECTION_OK) {
    Fail("connect to", Conn ? PQerrorMessage(Conn.get()) : "out of memory", nullptr);
  }
  PQsetNoticeProcessor(
      Conn.get(), [](void*, const char*) {}, nullptr);
  Name = "PostgreSQL " + std::string(PQhost(Conn.get())) + ", database " + PQdb(Conn.get());
  LimitWaits();
  // The store's statements read a few rows by index or one instrument's values
  // in index order: compiling a plan for them costs more than it saves.
  Run("SET jit = off", {}, {});
  std::vector<std::string> Tables;
  Run("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
      "ORDER BY table_name",
      {}, [&Tables](const IRow& Row) { Tables.emplace_back(Row.Text(0)); });
  RefuseForeign(*this, Tables);
  if (Access == TStoreAccess::Read) {
    Run("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", {}, {});
  }
}

// Sets the store's time-outs where the session has none (0: no limit), then
// reads those in force (in milliseconds).
void TPostgresConnection::LimitWaits() {
  const std::string Lock = std::to_string(TPostgresWaits::LockWait.count()) + "s";
  const std::string Statement = std::to_string(TPostgresWaits::StatementWait.count()) + "s";
  const TParam Ours[] = {Lock, Statement};
  Run("SELECT set_config('lock_timeout', $1, false) WHERE current_setting('lock_timeout') = '0' "
      "UNION ALL SELECT set_config('statement_timeout', $2, false) "
      "WHERE current_setting('statement_timeout') = '0'",
      Ours, {});
  Run("SELECT name, setting FROM pg_settings WHERE name IN ('lock_timeout', 'statement_timeout')",
      {}, [this](const IRow& Row) {
        (Row.Text(0) == "lock_timeout" ? LockWait : StatementWait) =
            std::chrono::milliseconds(Row.Int(1));
      });
}

void TPostgresConnection::Fail(std::string_view Doing, const char* Reason,
                               const char* State) const {
  std::string Why = Reason ? Reason : "";
  while (!Why.empty() && (Why.back() == '\n' || Why.back() == ' ')) {
    Why.pop_back();
  }
  const std::string Message =
      "Cannot " + std::string(Doing) + " the history store " + Name + ": " + WithoutPassword(Why);
  if (IsBusy(State)) {
    throw EHistoryBusy(Message);
  }
  if (Is(State, LockNotGranted)) {
    throw EHistoryTimedOut(
        "The history store " + Name + " is locked by another session: a statement waited " +
        Seconds(LockWait) + " for it (the store's lock time-out) and was stopped");
  }
  if (Is(State, StatementCancelled)) {
    throw EHistoryTimedOut("The history store " + Name +
                           " is busy or locked by another session: a statement did not finish "
                           "within " +
                           Seconds(StatementWait) +
                           " (the store's statement time-out) and was stopped");
  }
  throw EHistoryError(Message);
}

// Each parameter as the text PostgreSQL reads; NULL as a null pointer.
struct TTextParams {
  explicit TTextParams(std::span<const TParam> Params) {
    Texts.reserve(Params.size());
    for (const TParam& Param : Params) {
      if (const auto* Int = std::get_if<std::int64_t>(&Param)) {
        Texts.push_back(std::to_string(*Int));
      } else if (const auto* Real = std::get_if<double>(&Param)) {
        char Chars[32];
        Texts.emplace_back(Chars, std::to_chars(Chars, Chars + sizeof Chars, *Real).ptr);
      } else if (const auto* Text = std::get_if<std::string_view>(&Param)) {
        Texts.emplace_back(*Text);
      } else {
        Texts.emplace_back();
      }
      Pointers.push_back(std::holds_alternative<std::nullptr_t>(Param) ? nullptr
                                                                       : Texts.back().c_str());
    }
  }
  std::vector<std::string> Texts;
  std::vector<const char*> Pointers;
};

// Rows come one at a time (single-row mode), so a long result is never held
// whole in the program. Every result of the statement is taken before it
// returns or throws, which leaves the connection ready for the next one.
void TPostgresConnection::Run(std::string_view Sql, std::span<const TParam> Params,
                              const TRowHandler& EachRow) {
  const TTextParams Texts(Params);
  if (!PQsendQueryParams(Conn.get(), std::string(Sql).c_str(), static_cast<int>(Params.size()),
                         nullptr, Texts.Pointers.data(), nullptr, nullptr, 0)) {
    Fail("use", PQerrorMessage(Conn.get()), nullptr);
  }
  PQsetSingleRowMode(Conn.get());
  TResult Failed;
  std::exception_ptr Thrown;
  while (TResult Result{PQgetResult(Conn.get())}) {
    const ExecStatusType Status = PQresultStatus(Result.get());
    if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK && Status != PGRES_SINGLE_TUPLE) {
      Failed = std::move(Result);
      continue;
    }
    for (int Row = 0, Rows = PQntuples(Result.get()); EachRow && !Thrown && Row < Rows; ++Row) {
      try {
        EachRow(TPostgresRow(Result.get(), Row));
      } catch (...) {
        Thrown = std::current_exception();
      }
    }
  }
  if (Failed) {
    Fail("use", PQresultErrorMessage(Failed.get()),
         PQresultErrorField(Failed.get(), PG_DIAG_SQLSTATE));
  }
  if (Thrown) {
    std::rethrow_exception(Thrown);
  }
}

}  // namespace

std::unique_ptr<IConnection> ConnectPostgres(const std::string& ConnectionString,
                                             TStoreAccess Access) {
  return std::make_unique<TPostgresConnection>(ConnectionString, Access);
}

}  // namespace solvane::history
