#include "engine/FilesInUse.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/ModuleLoader.h"

namespace solvane::engine {

namespace {

struct TFileId {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const TFileId&) const = default;
};

std::optional<TFileId> IdOf(const std::filesystem::path& Path) {
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) != 0) {
    return std::nullopt;
  }
  return TFileId{Status.st_dev, Status.st_ino};
}

// The files of the process's open descriptors, as the descriptors reach them
// (also when a file was renamed or removed since).
bool IsOpen(const TFileId& Id, std::string& Name) {
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd", Error)) {
    if (IdOf(Entry.path()) == Id) {
      std::error_code Ignored;
      Name = std::filesystem::read_symlink(Entry.path(), Ignored).string();
      return true;
    }
  }
  return false;
}

// The files mapped into the process: each line of /proc/self/maps names the
// device ("major:minor", hexadecimal) and inode of its file, then its path.
bool IsMapped(const TFileId& Id, std::string& Name) {
  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  while (std::getline(Maps, Line)) {
    std::istringstream Fields(Line);
    std::string Range, Permissions, Offset, Device;
    unsigned long long Inode = 0;
    if (!(Fields >> Range >> Permissions >> Offset >> Device >> Inode) || Inode == 0) {
      continue;
    }
    unsigned Major = 0;
    unsigned Minor = 0;
    if (std::sscanf(Device.c_str(), "%x:%x", &Major, &Minor) != 2) {
      continue;
    }
    if (TFileId{makedev(Major, Minor), static_cast<ino_t>(Inode)} == Id) {
      std::getline(Fields >> std::ws, Name);
      return true;
    }
  }
  return false;
}

}  // namespace

void RefuseToOverwrite(const std::filesystem::path& Record,
                       const std::vector<std::filesystem::path>& Inputs) {
  std::error_code Error;
  const auto Status = std::filesystem::status(Record, Error);
  if (Error || !std::filesystem::is_regular_file(Status)) {
    return;
  }
  const auto Refuse = [&](const std::string& What) {
    throw EHostError("--record " + Record.string() + " would overwrite " + What);
  };
  const std::optional<TFileId> Id = IdOf(Record);
  for (const auto& Input : Inputs) {
    if (Id && IdOf(Input) == Id) {
      Refuse(Input.string() + ", which the run reads");
    }
  }
  std::string Name;
  if (Id && (IsOpen(*Id, Name) || IsMapped(*Id, Name))) {
    Refuse(Name + ", which the program has in use");
  }
}

}  // namespace solvane::engine
