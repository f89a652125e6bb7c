#pragma once

// The terminal's control sequences the panel tests look for, and how often a
// text holds one.

#include <string>

namespace solvane::test {

inline constexpr const char* ClearScreen = "\033[H\033[2J";
inline constexpr const char* EnterAlternate = "\033[?1049h";
inline constexpr const char* LeaveAlternate = "\033[?1049l";

inline int Count(const std::string& Text, const std::string& Part) {
  int N = 0;
  for (auto At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    ++N;
  }
  return N;
}

}  // namespace solvane::test
