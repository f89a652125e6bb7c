#pragma once

// Reading a file that comes from outside (a scenario, a visit plan): a regular
// file of bounded size, read whole, or a clear reason why not.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace solvane {

// The file's text, or none with Why saying what is wrong ("is not a regular
// file", "is larger than 1 MiB", "cannot be read").
std::optional<std::string> ReadInputFile(const std::filesystem::path& File, std::uintmax_t Limit,
                                         std::string& Why);

}  // namespace solvane
