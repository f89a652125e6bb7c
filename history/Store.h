#pragma once

#include "history/Connection.h"

namespace solvane::history {

// The store over a connection whose schema is current (or, in a test, older).
std::unique_ptr<IHistoryStore> MakeStore(std::unique_ptr<IConnection> Connection);

}  // namespace solvane::history
