// Feeds arbitrary bytes to the check catalogue's reader: it is taken or refused
// with a message, nothing else.

#include <stdexcept>

#include "engine/Catalogue.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    solvane::engine::TCatalogue::Parse(solvane::fuzz::Text(Data, Size), "fuzz");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
