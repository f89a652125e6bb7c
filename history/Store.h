#pragma once

#include "history/Connection.h"

namespace solvane::history {

// The store over a connection whose schema is current (or, in a test, older).
std::unique_ptr<IHistoryStore> MakeStore(std::unique_ptr<IConnection> Connection);

// Every key figure of instrument Serial across its visits, by check and figure
// (IHistoryStore::Trends), read through the series' and figures' indexes.
std::vector<TFigureSeries> ReadTrends(IConnection& Connection, const std::string& Serial);

// Brings instrument Serial's summary in the fleet up to date with every visit
// the store holds of it, whatever order they came in; inside the transaction
// that keeps a visit of it.
void RefreshFleetRow(IConnection& Connection, const std::string& Serial);

// The summary of every instrument, for a store brought to the schema that keeps it.
void FillFleet(IConnection& Connection);

// The instruments the query names, from their summaries (IHistoryStore::Fleet).
TFleetPage ReadFleet(IConnection& Connection, const TFleetQuery& Query);

}  // namespace solvane::history
