#pragma once

// Where the reference-channel files live and what they are called; the host
// needs the same names to keep a record from being written over the template.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace solvane::RefChannelFiles {

// Environment variable naming the reference-channel folder of installations
// that keep it elsewhere than beside the program.
inline constexpr const char* FolderVariable = "SOLVANE_REFCHANNEL_DIR";

// The reference-channel folder: FolderVariable when set, else the folder of the
// running program Executable.
inline std::filesystem::path FolderFor(const std::filesystem::path& Executable) {
  if (const char* Folder = std::getenv(FolderVariable); Folder != nullptr && *Folder != '\0') {
    return Folder;
  }
  return Executable.parent_path();
}

// "ReferenceChannelEEPROM_Instr_" + Serial + ".xml"; "" gives the template.
inline std::string FileName(const std::string& Serial) {
  return "ReferenceChannelEEPROM_Instr_" + Serial + ".xml";
}

}  // namespace solvane::RefChannelFiles
