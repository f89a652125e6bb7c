// Feeds arbitrary bytes to the reader of the test-parameter file
// (parameters.json in the --data folder) as the bench loads it: a store is
// taken or refused with a parameter-file error, nothing else.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/jobs/Parameters.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// The file the reader loads, written afresh for each input; one per process.
class TParameterFile {
 public:
  TParameterFile()
      : FPath(std::filesystem::temp_directory_path() /
              ("solvane-fuzz-parameters-" + std::to_string(::getpid()) + ".json")) {}
  ~TParameterFile() {
    std::error_code Ignored;
    std::filesystem::remove(FPath, Ignored);
  }
  const std::filesystem::path& Holding(const std::string& Text) const {
    std::ofstream(FPath, std::ios::binary | std::ios::trunc) << Text;
    return FPath;
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const TParameterFile File;
  try {
    solvane::LoadParameterFile(File.Holding(solvane::fuzz::Text(Data, Size)));
  } catch (const solvane::EParameterFileError&) {
  }
  return 0;
}
