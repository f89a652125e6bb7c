#include "platform/jobs/ProgramFiles.h"

namespace solvane::ProgramFiles {

// The install rules compile their folders in, so the program and its
// installation agree.
std::filesystem::path InstalledFolder(TPlace Place) {
  return Place == TPlace::Libraries ? SOLVANE_INSTALLED_LIBRARIES : SOLVANE_INSTALLED_DATA;
}

std::filesystem::path Find(const std::filesystem::path& ProgramFolder,
                           const std::filesystem::path& Name, TPlace Place) {
  std::error_code Ignored;
  const std::filesystem::path Beside = ProgramFolder / Name;
  if (std::filesystem::exists(Beside, Ignored)) {
    return Beside;
  }
  const std::filesystem::path Installed =
      (ProgramFolder / InstalledFolder(Place)).lexically_normal();
  return std::filesystem::is_directory(Installed, Ignored) ? Installed / Name : Beside;
}

}  // namespace solvane::ProgramFiles
