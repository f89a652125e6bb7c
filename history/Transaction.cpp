#include "history/Connection.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace solvane::history {
namespace {

constexpr int MostAttempts = 20;

std::string_view BeginWrite(TEngine Engine) {
  return Engine == TEngine::SQLite ? "BEGIN IMMEDIATE" : "BEGIN";
}

}  // namespace

TTransaction::TTransaction(IConnection& Connection_) : Connection(Connection_) {
  Connection.Run(BeginWrite(Connection.Engine()));
}

TTransaction::~TTransaction() {
  if (Open) {
    try {
      Connection.Run("ROLLBACK");
    } catch (const EHistoryError&) {
      // The connection is gone; so is the transaction.
    }
  }
}

void TTransaction::Commit() {
  Connection.Run("COMMIT");
  Open = false;
}

void InTransaction(IConnection& Connection, const std::function<void()>& Body) {
  WhileBusy([&] {
    TTransaction Transaction(Connection);
    Body();
    Transaction.Commit();
  });
}

void WhileBusy(const std::function<void()>& Body) {
  for (int Attempt = 1;; ++Attempt) {
    try {
      Body();
      return;
    } catch (const EHistoryBusy&) {
      if (Attempt == MostAttempts) {
        throw;
      }
    }
    // Writers that collided come back at different moments.
    const auto Salt = std::hash<std::thread::id>{}(std::this_thread::get_id()) % 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(Attempt * 5 + static_cast<int>(Salt)));
  }
}

bool IsPostgresLocation(const std::string& Location) {
  if (Location.starts_with("postgresql://") || Location.starts_with("postgres://")) {
    return true;
  }
  // "host=... dbname=...": the first word is a keyword and '='.
  const auto Equals = Location.find('=');
  return Equals != std::string::npos && Equals > 0 &&
         Location.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == Equals;
}

std::unique_ptr<IConnection> Connect(const std::string& Location, TStoreAccess Access) {
  if (Location.empty()) {
    throw EHistoryError("No history store given: an empty location");
  }
  if (IsPostgresLocation(Location)) {
    return ConnectPostgres(Location, Access);
  }
  return ConnectSqlite(Location, Access);
}

void RefuseForeign(IConnection& Connection, const std::vector<std::string>& Tables) {
  if (Tables.empty() || std::find(Tables.begin(), Tables.end(), "schema_version") != Tables.end()) {
    return;
  }
  std::string Named;
  for (std::size_t I = 0; I < Tables.size() && I < 4; ++I) {
    Named += (I == 0 ? "" : ", ") + Tables[I];
  }
  throw EHistoryError("The store " + Connection.Where() +
                      " is no service history: it holds other tables (" + Named +
                      (Tables.size() > 4 ? ", …" : "") +
                      "), which are left as they are; name another store");
}

}  // namespace solvane::history
