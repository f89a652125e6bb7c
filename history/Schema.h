#pragma once

// The history's one schema, as numbered migrations that run on open, in order,
// each in a transaction of its own.

#include "history/Connection.h"

namespace solvane::history {

// The schema version this program writes and reads.
int CurrentSchemaVersion();

// Brings the store to schema version Target (the current one unless a test
// wants an older store). A store at a version newer than this program knows is
// refused with EHistoryError.
void Migrate(IConnection& Connection, int Target = CurrentSchemaVersion());

// For a store opened to be read, which nothing may change: refuses one at
// another schema version than the current one with EHistoryError.
void RequireCurrentSchema(IConnection& Connection);

// The store's schema version: 0 for an empty store.
int SchemaVersion(IConnection& Connection);

}  // namespace solvane::history
