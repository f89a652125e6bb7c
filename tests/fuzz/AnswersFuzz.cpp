// Feeds arbitrary bytes to the answers parser (--answers and every line typed at
// the terminal): a list is taken or refused with an answer error, nothing else.

#include "engine/Answers.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    solvane::engine::ParseAnswers(solvane::fuzz::Text(Data, Size));
  } catch (const solvane::engine::EAnswerError&) {
  }
  return 0;
}
