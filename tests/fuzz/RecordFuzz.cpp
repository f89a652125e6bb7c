// Feeds arbitrary bytes to `solvane report` as files of a run folder: the part
// before the first line "%%" is visit.json, each part after one a record
// (1.jsonl, 2.jsonl, ...). The report is made of the visit folder, of the
// records alone and of the first record, read, labelled and written as the
// command does: each is written or refused with a report input error, nothing
// else.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "report/ReportCommand.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Separator = "\n%%\n";

// The input's parts: visit.json, then the records.
std::vector<std::string_view> Parts(std::string_view Text) {
  std::vector<std::string_view> Out;
  for (auto At = Text.find(Separator); At != std::string_view::npos; At = Text.find(Separator)) {
    Out.push_back(Text.substr(0, At));
    Text.remove_prefix(At + Separator.size());
  }
  Out.push_back(Text);
  return Out;
}

// Two folders of this process, filled afresh for each input: one with
// visit.json and the records, one with the records alone.
class TRunFolders {
 public:
  TRunFolders()
      : FRoot(fs::temp_directory_path() / ("solvane-fuzz-report-" + std::to_string(::getpid()))) {}
  ~TRunFolders() {
    std::error_code Ignored;
    fs::remove_all(FRoot, Ignored);
  }
  void Fill(const std::vector<std::string_view>& Files) const {
    fs::remove_all(FRoot);
    fs::create_directories(Visit());
    fs::create_directories(Records());
    Write(Visit() / "visit.json", Files.front());
    for (std::size_t I = 1; I < Files.size(); ++I) {
      const std::string Name = std::to_string(I) + ".jsonl";
      Write(Visit() / Name, Files[I]);
      Write(Records() / Name, Files[I]);
    }
  }
  fs::path Visit() const { return FRoot / "visit"; }
  fs::path Records() const { return FRoot / "records"; }
  fs::path Output() const { return FRoot / "report.html"; }

 private:
  static void Write(const fs::path& File, std::string_view Text) {
    std::ofstream(File, std::ios::binary) << Text;
  }
  fs::path FRoot;
};

void Report(const fs::path& Input, const fs::path& Output) {
  std::ostringstream Out;
  std::ostringstream Err;
  solvane::report::RunReport({Input, Output, SOLVANE_SOURCE_DIR "/data/catalogue.json", {}, true},
                             Out, Err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const TRunFolders Folders;
  const std::string Text = solvane::fuzz::Text(Data, Size);
  const auto Files = Parts(Text);
  Folders.Fill(Files);
  Report(Folders.Visit(), Folders.Output());
  if (Files.size() > 1) {
    Report(Folders.Records(), Folders.Output());
    Report(Folders.Records() / "1.jsonl", Folders.Output());
  }
  return 0;
}
