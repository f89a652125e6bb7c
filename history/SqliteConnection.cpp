#include "history/Connection.h"

#include <sqlite3.h>

#include <system_error>
#include <unordered_map>

namespace solvane::history {
namespace {

// How long a writer waits for another writer's lock before it retries.
constexpr int BusyTimeOutMs = 5000;

struct TCloseDb {
  void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
struct TFinalize {
  void operator()(sqlite3_stmt* Statement) const { sqlite3_finalize(Statement); }
};
using TDb = std::unique_ptr<sqlite3, TCloseDb>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

class TSqliteRow : public IRow {
 public:
  explicit TSqliteRow(sqlite3_stmt* Statement_) : Statement(Statement_) {}
  bool IsNull(int Column) const override {
    return sqlite3_column_type(Statement, Column) == SQLITE_NULL;
  }
  std::string_view Text(int Column) const override {
    const auto* Chars = reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
    return Chars ? std::string_view(
                       Chars, static_cast<std::size_t>(sqlite3_column_bytes(Statement, Column)))
                 : std::string_view{};
  }
  std::int64_t Int(int Column) const override { return sqlite3_column_int64(Statement, Column); }
  double Real(int Column) const override { return sqlite3_column_double(Statement, Column); }

 private:
  sqlite3_stmt* Statement;
};

class TSqliteConnection : public IConnection {
 public:
  TSqliteConnection(const std::filesystem::path& File, TStoreAccess Access);
  TEngine Engine() const override { return TEngine::SQLite; }
  std::string Where() const override { return "SQLite " + File.string(); }
  void Run(std::string_view Sql, std::span<const TParam> Params,
           const TRowHandler& EachRow) override;

 private:
  [[noreturn]] void Fail(int Code, std::string_view Doing) const;
  void Check(int Code, std::string_view Doing) const;
  sqlite3_stmt* Prepared(std::string_view Sql);
  void Bind(sqlite3_stmt* Statement, std::span<const TParam> Params) const;

  std::filesystem::path File;
  TDb Db;
  // Each statement is prepared once and kept, by its text.
  std::unordered_map<std::string, TStatement> Statements;
};

TSqliteConnection::TSqliteConnection(const std::filesystem::path& File_, TStoreAccess Access)
    : File(File_) {
  // Messages name the file wherever the program was started.
  std::error_code NoCurrentFolder;
  if (auto Absolute = std::filesystem::absolute(File, NoCurrentFolder); !NoCurrentFolder) {
    File = std::move(Absolute);
  }
  std::error_code Error;
  const auto Status = std::filesystem::status(File, Error);
  if (std::filesystem::exists(Status) && !std::filesystem::is_regular_file(Status)) {
    // A device or a folder: SQLite would put its journal files beside it.
    throw EHistoryError("The history store " + Where() + " is no regular file");
  }
  const bool Read = Access == TStoreAccess::Read;
  if (Read && !std::filesystem::exists(Status)) {
    throw EHistoryNoStore(NothingKeptYet(Where()));
  }
  if (!Read && File.has_parent_path()) {
    std::filesystem::create_directories(File.parent_path(), Error);
  }
  if (Error) {
    throw EHistoryError("Cannot make the folder of the history store " + Where() + ": " +
                        Error.message());
  }
  sqlite3* Opened = nullptr;
  const int Flags = (Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_FULLMUTEX;
  const int Code = sqlite3_open_v2(File.c_str(), &Opened, Flags, nullptr);
  Db.reset(Opened);
  Check(Code, "open");
  sqlite3_busy_timeout(Db.get(), BusyTimeOutMs);
  Check(sqlite3_extended_result_codes(Db.get(), 1), "set up");
  std::vector<std::string> Tables;
  Run("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {},
      [&Tables](const IRow& Row) { Tables.emplace_back(Row.Text(0)); });
  RefuseForeign(*this, Tables);
  if (Read) {
    Run("PRAGMA foreign_keys = ON", {}, {});
    return;
  }
  // Switching to the write-ahead log needs the file to itself for a moment: a
  // second connection opening at the same time waits its turn.
  WhileBusy([this] { Run("PRAGMA journal_mode = WAL", {}, {}); });
  Run("PRAGMA foreign_keys = ON", {}, {});
  Run("PRAGMA synchronous = NORMAL", {}, {});
}

void TSqliteConnection::Fail(int Code, std::string_view Doing) const {
  const std::string Message = "Cannot " + std::string(Doing) + " the history store " + Where() +
                              ": " + (Db ? sqlite3_errmsg(Db.get()) : sqlite3_errstr(Code));
  if ((Code & 0xff) == SQLITE_BUSY || (Code & 0xff) == SQLITE_LOCKED) {
    throw EHistoryBusy(Message);
  }
  throw EHistoryError(Message);
}

void TSqliteConnection::Check(int Code, std::string_view Doing) const {
  if (Code != SQLITE_OK) {
    Fail(Code, Doing);
  }
}

sqlite3_stmt* TSqliteConnection::Prepared(std::string_view Sql) {
  const auto Known = Statements.find(std::string(Sql));
  if (Known != Statements.end()) {
    return Known->second.get();
  }
  // The store writes parameters as $1, $2, ...; SQLite's numbered form is ?1, ?2, ...
  std::string Text(Sql);
  for (char& C : Text) {
    C = C == '$' ? '?' : C;
  }
  sqlite3_stmt* Statement = nullptr;
  Check(sqlite3_prepare_v3(Db.get(), Text.c_str(), static_cast<int>(Text.size()),
                           SQLITE_PREPARE_PERSISTENT, &Statement, nullptr),
        "prepare a statement for");
  return Statements.emplace(std::string(Sql), TStatement(Statement)).first->second.get();
}

void TSqliteConnection::Bind(sqlite3_stmt* Statement, std::span<const TParam> Params) const {
  int Index = 1;
  for (const TParam& Param : Params) {
    int Code = SQLITE_OK;
    if (const auto* Int = std::get_if<std::int64_t>(&Param)) {
      Code = sqlite3_bind_int64(Statement, Index, *Int);
    } else if (const auto* Real = std::get_if<double>(&Param)) {
      Code = sqlite3_bind_double(Statement, Index, *Real);
    } else if (const auto* Text = std::get_if<std::string_view>(&Param)) {
      Code = sqlite3_bind_text(Statement, Index, Text->data(), static_cast<int>(Text->size()),
                               SQLITE_TRANSIENT);
    } else {
      Code = sqlite3_bind_null(Statement, Index);
    }
    Check(Code, "bind a value for");
    ++Index;
  }
}

void TSqliteConnection::Run(std::string_view Sql, std::span<const TParam> Params,
                            const TRowHandler& EachRow) {
  sqlite3_stmt* Statement = Prepared(Sql);
  // Whatever happens, the statement is ready for its next use.
  const std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> Reset(Statement,
                                                                     [](sqlite3_stmt* S) {
                                                                       sqlite3_reset(S);
                                                                       sqlite3_clear_bindings(S);
                                                                     });
  Bind(Statement, Params);
  const TSqliteRow Row(Statement);
  for (;;) {
    const int Code = sqlite3_step(Statement);
    if (Code == SQLITE_DONE) {
      return;
    }
    if (Code != SQLITE_ROW) {
      Fail(Code, "run a statement in");
    }
    if (EachRow) {
      EachRow(Row);
    }
  }
}

}  // namespace

std::unique_ptr<IConnection> ConnectSqlite(const std::filesystem::path& File, TStoreAccess Access) {
  return std::make_unique<TSqliteConnection>(File, Access);
}

}  // namespace solvane::history
