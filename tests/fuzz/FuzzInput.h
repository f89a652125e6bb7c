#pragma once

// The fuzzer's bytes as the text a reader takes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace solvane::fuzz {

inline std::string Text(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

}  // namespace solvane::fuzz
