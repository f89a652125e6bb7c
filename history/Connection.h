#pragma once

// What the store needs of an engine: one connection that runs one statement at
// a time with bound parameters ($1, $2, ... in the text) and hands back rows.
// The store's queries, schema and transactions are written once over it.

#include "history/History.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace solvane::history {

// A parameter of a statement: NULL, an integer, a number or a text.
using TParam = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

// A failure another writer caused (the store was busy, a serialization
// failure, a deadlock): the transaction is worth running again.
class EHistoryBusy : public EHistoryError {
 public:
  using EHistoryError::EHistoryError;
};

// How long a PostgreSQL store may keep the program waiting. Each is set on a
// session whose own settings (the role's, the database's, or `options` in the
// connection string) leave it unlimited; a limit of the store's own stands.
// Making the connection takes at most ConnectWait (`connect_timeout`, unless
// the connection string gives one); a statement waits at most LockWait for a
// lock another session holds (`lock_timeout`) and runs at most StatementWait in
// all (`statement_timeout`). A statement stopped by either raises
// EHistoryTimedOut, which is never tried again on its own: the caller says that
// the store did not answer.
struct TPostgresWaits {
  static constexpr std::chrono::seconds ConnectWait{10};
  static constexpr std::chrono::seconds LockWait{10};
  static constexpr std::chrono::seconds StatementWait{30};
};

// One row of a result, valid only while the handler that receives it runs.
class IRow {
 public:
  virtual ~IRow() = default;
  virtual bool IsNull(int Column) const = 0;
  virtual std::string_view Text(int Column) const = 0;
  virtual std::int64_t Int(int Column) const = 0;
  virtual double Real(int Column) const = 0;
};

using TRowHandler = std::function<void(const IRow&)>;

// A value as a parameter, and back from a row: none is NULL, a flag 1 or 0.
inline TParam ParamOf(const std::optional<double>& Value) {
  return Value ? TParam(*Value) : TParam(nullptr);
}
inline TParam ParamOf(const std::optional<int>& Value) {
  return Value ? TParam(std::int64_t{*Value}) : TParam(nullptr);
}
inline TParam ParamOf(bool Value) {
  return std::int64_t{Value ? 1 : 0};
}
inline std::optional<double> RealOf(const IRow& Row, int Column) {
  return Row.IsNull(Column) ? std::nullopt : std::optional<double>(Row.Real(Column));
}
inline std::optional<int> IntOf(const IRow& Row, int Column) {
  return Row.IsNull(Column) ? std::nullopt : std::optional<int>(static_cast<int>(Row.Int(Column)));
}

enum class TEngine { SQLite, PostgreSQL };

class IConnection {
 public:
  virtual ~IConnection() = default;
  virtual TEngine Engine() const = 0;
  // The store as messages name it (never a password).
  virtual std::string Where() const = 0;
  // Runs one statement; each row of its result goes to EachRow (if given).
  virtual void Run(std::string_view Sql, std::span<const TParam> Params = {},
                   const TRowHandler& EachRow = {}) = 0;
};

std::unique_ptr<IConnection> ConnectSqlite(const std::filesystem::path& File,
                                           TStoreAccess Access = TStoreAccess::Keep);
std::unique_ptr<IConnection> ConnectPostgres(const std::string& ConnectionString,
                                             TStoreAccess Access = TStoreAccess::Keep);

// True for a "postgresql://" or "postgres://" URL or a "key=value ..." string.
bool IsPostgresLocation(const std::string& Location);
// The engine the location names, connected, without touching the schema.
// Refuses a store that holds tables but none of a service history, before
// anything in it changes.
std::unique_ptr<IConnection> Connect(const std::string& Location,
                                     TStoreAccess Access = TStoreAccess::Keep);

// Refuses a store whose Tables hold none of a service history's: another
// program's database, which is left as it is.
void RefuseForeign(IConnection& Connection, const std::vector<std::string>& Tables);

// A transaction on a connection: begun when built, rolled back when left
// without Commit (an exception on the way). Write transactions take the write
// lock at once, so two writers queue instead of failing half-way.
class TTransaction {
 public:
  explicit TTransaction(IConnection& Connection);
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  ~TTransaction();
  void Commit();

 private:
  IConnection& Connection;
  bool Open = true;
};

// Runs Body in a transaction, again (a bounded number of times, after a short
// pause) while another writer makes it fail with EHistoryBusy.
void InTransaction(IConnection& Connection, const std::function<void()>& Body);
// Runs Body again (after a short pause) while another connection makes it fail
// with EHistoryBusy, a bounded number of times.
void WhileBusy(const std::function<void()>& Body);

}  // namespace solvane::history
