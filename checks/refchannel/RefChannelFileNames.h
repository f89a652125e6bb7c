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

namespace Detail {
// An environment variable's value; empty when unset.
inline std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? "" : Value;
}
}  // namespace Detail

// The folder of the template: FolderVariable when set, else the folder that
// holds it for the running program Executable (beside it in a build, with the
// installed data in an installation).
inline std::filesystem::path FolderFor(const std::filesystem::path& Executable) {
  if (const std::string Folder = Detail::Variable(FolderVariable); !Folder.empty()) {
    return Folder;
  }
  return ProgramFiles::Find(Executable.parent_path(), FileName(""), ProgramFiles::TPlace::Data)
      .parent_path();
}

// The folder of the instruments' own files, where a save writes: FolderVariable
// when set; else the user's data folder ($XDG_DATA_HOME/solvane/reference-channel,
// or ~/.local/share/solvane/reference-channel), never the program's own folder;
// the template's folder only when the user has no home to name.
inline std::filesystem::path FilesFolderFor(const std::filesystem::path& Executable) {
  if (const std::string Folder = Detail::Variable(FolderVariable); !Folder.empty()) {
    return Folder;
  }
  const std::string Data = Detail::Variable("XDG_DATA_HOME");
  const std::string Home = Detail::Variable("HOME");
  if (Data.empty() && Home.empty()) {
    return FolderFor(Executable);
  }
  const std::filesystem::path Base =
      Data.empty() ? std::filesystem::path(Home) / ".local" / "share" : std::filesystem::path(Data);
  return Base / "solvane" / "reference-channel";
}

}  // namespace solvane::RefChannelFiles
