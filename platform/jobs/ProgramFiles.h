#pragma once

// Where the files the program ships are found. A build leaves them beside the
// program; an installation puts the program in bin/, the module and the
// libraries in one folder of their own and the data in another, each at a
// fixed place relative to the program.

#include <filesystem>

namespace solvane::ProgramFiles {

// The installed folder a shipped file belongs in.
enum class TPlace { Libraries, Data };

// The installed folder of Place relative to the installed program's folder
// ("../lib/solvane", "../share/solvane"), as the install rules lay it out.
std::filesystem::path InstalledFolder(TPlace Place);

// The path of Name for the program in ProgramFolder: beside the program when it
// is there, else in the installed folder of Place. When neither holds it, the
// installed place if the program is installed (that folder exists), else beside
// the program, so that a message names where the file belongs.
std::filesystem::path Find(const std::filesystem::path& ProgramFolder,
                           const std::filesystem::path& Name, TPlace Place);

}  // namespace solvane::ProgramFiles
