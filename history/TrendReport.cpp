#include "history/TrendReport.h"

namespace solvane::history {}  // namespace solvane::history
