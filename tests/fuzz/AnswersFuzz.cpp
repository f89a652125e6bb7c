// Feeds arbitrary bytes to the answers parser (--answers and every line typed at
// the terminal): a list is taken or refused with an answer error, nothing else.

#include "host/Answers.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    solvane::host::ParseAnswers(solvane::fuzz::Text(Data, Size));
  } catch (const solvane::host::EAnswerError&) {
  }
  return 0;
}
