#include "platform/jobs/TerminalText.h"

namespace solvane {

std::string Printable(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto C = static_cast<unsigned char>(Text[I]);
    if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      continue;
    }
    if (C == '\n' || (C >= ' ' && C != 0x7F)) {
      Out += Text[I];
    } else {
      Out += C == '\t' ? ' ' : '?';
    }
  }
  return Out;
}

}  // namespace solvane
