#pragma once

// The files a run must never write over: those the process has open or mapped
// (its program, libraries and module, its data, its terminal) and those it will
// read later. A record named after one of them is refused before anything is
// written.

#include <filesystem>
#include <vector>

namespace solvane::engine {

// Throws EHostError when Record names an existing file that is one of Inputs or
// one the process has open (/proc/self/fd) or mapped (/proc/self/maps); the
// same file under another name or through a link counts. Character devices and
// other special files are left to the writer: the record may go to one.
void RefuseToOverwrite(const std::filesystem::path& Record,
                       const std::vector<std::filesystem::path>& Inputs);

}  // namespace solvane::engine
