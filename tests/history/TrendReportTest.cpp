#include "history/TrendReport.h"
