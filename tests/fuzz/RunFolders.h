#pragma once

// The fuzzer's bytes as the files of a run folder: the part before the first
// line "%%" is visit.json, each part after one a record (1.jsonl, 2.jsonl, ...).

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::fuzz {

namespace fs = std::filesystem;

inline constexpr std::string_view Separator = "\n%%\n";

// The input's parts: visit.json, then the records.
inline std::vector<std::string_view> Parts(std::string_view Text) {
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
  explicit TRunFolders(const std::string& Name)
      : FRoot(fs::temp_directory_path() /
              ("solvane-fuzz-" + Name + "-" + std::to_string(::getpid()))) {}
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

}  // namespace solvane::fuzz
