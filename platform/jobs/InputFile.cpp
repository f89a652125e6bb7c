#include "platform/jobs/InputFile.h"

#include <fstream>
#include <sstream>

namespace solvane {

namespace {
std::string SizeText(std::uintmax_t Bytes) {
  return Bytes % (1024 * 1024) == 0 ? std::to_string(Bytes / (1024 * 1024)) + " MiB"
                                    : std::to_string(Bytes) + " bytes";
}
}  // namespace

std::optional<std::string> ReadInputFile(const std::filesystem::path& File, std::uintmax_t Limit,
                                         std::string& Why) {
  std::error_code Error;
  if (!std::filesystem::exists(File, Error)) {
    Why = "cannot be read";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(File, Error)) {
    Why = "is not a regular file";
    return std::nullopt;
  }
  if (std::filesystem::file_size(File, Error) > Limit) {
    Why = "is larger than " + SizeText(Limit);
    return std::nullopt;
  }
  std::ifstream In(File);
  if (!In) {
    Why = "cannot be read";
    return std::nullopt;
  }
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Buffer.str();
}

}  // namespace solvane
