// Feeds arbitrary bytes to the instruction-text reader: the texts are taken or
// refused with a message, nothing else.

#include <stdexcept>

#include "platform/jobs/InstructionTexts.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    solvane::TInstructionTexts::Parse(solvane::fuzz::Text(Data, Size), "fuzz");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
