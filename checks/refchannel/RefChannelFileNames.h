#pragma once

// Where the reference-channel files live and what they are called; the host
// needs the same names to keep a record from being written over the template.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/jobs/ProgramFiles.h"

namespace solvane::RefChannelFiles {

// Environment variable naming the reference-channel folder of installations
// that keep it elsewhere than with the program's data.
inline constexpr const char* FolderVariable = "SOLVANE_REFCHANNEL_DIR";

// "ReferenceChannelEEPROM_Instr_" + Serial + ".xml"; "" gives the template.
inline std::string FileName(const std::string& Serial) {
  return "ReferenceChannelEEPROM_Instr_" + Serial + ".xml";
}

// The reference-channel folder: FolderVariable when set, else the folder that
// holds the template for the running program Executable (beside it in a build,
// with the installed data in an installation).
inline std::filesystem::path FolderFor(const std::filesystem::path& Executable) {
  if (const char* Folder = std::getenv(FolderVariable); Folder != nullptr && *Folder != '\0') {
    return Folder;
  }
  return ProgramFiles::Find(Executable.parent_path(), FileName(""), ProgramFiles::TPlace::Data)
      .parent_path();
}

}  // namespace solvane::RefChannelFiles
