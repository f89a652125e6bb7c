#pragma once

// A visit folder or a single record as the history keeps it: read with the
// report's readers, so the history holds the same outcomes and key figures the
// visit's report shows.

#include <filesystem>
#include <vector>

#include "history/History.h"
#include "report/RecordModel.h"

namespace solvane::history {

// The entry of a visit folder (visit.json and its records) or of a single
// record (.jsonl). Labels name the display fields (the catalogue's, read once
// with report::ReadFieldLabels); a field without one is "field N". Throws
// EHistoryError naming the file when it cannot be read or names no serial number.
TVisitEntry VisitFromRun(const std::filesystem::path& Run, const report::TFieldLabels& Labels);

// The runs under Paths, in path order: every visit folder (a folder with
// visit.json, whose records are not taken again on their own) and every record
// (*.jsonl) outside a visit folder. A path may itself be a visit folder or a
// record. Throws EHistoryError naming a path that is missing or cannot be read.
std::vector<std::filesystem::path> RunsUnder(const std::vector<std::filesystem::path>& Paths);

}  // namespace solvane::history
