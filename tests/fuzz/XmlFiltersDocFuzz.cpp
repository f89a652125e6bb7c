// Feeds arbitrary bytes to the reference-channel file reader as the instrument's
// file, then reads a whole filter set from it, writes the set back and saves:
// nothing may crash, hang or leak, whatever the file holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "checks/refchannel/XmlFiltersDoc.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path Path = [] {
    auto P = std::filesystem::temp_directory_path() /
             ("solvane-refchannel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(P);
    return P;
  }();
  return Path;
}

solvane::TOrbFilters WholeSet() {
  solvane::TOrbFilters S;
  for (int I = 0; I < 6; ++I) {
    solvane::TOrbExFilter Ex;
    Ex.Position = I;
    S.SetExFilter(I, Ex);
    solvane::TOrbEmFilter Em;
    Em.Position = I;
    S.SetEmFilter(I, Em);
  }
  return S;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::ofstream(Folder() / solvane::TXmlFiltersDoc::FileName("fuzz"), std::ios::binary)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  solvane::TApplicationFrameworkServiceInterface Messages;
  solvane::TXmlFiltersDoc Doc(Folder(), Messages);
  Doc.LoadInstrumentXmlFile("fuzz");
  solvane::TOrbFilters Set = WholeSet();
  Doc.GetFiltersFromXml(Set);
  try {
    Doc.SetFiltersToXml(Set);
  } catch (const std::invalid_argument&) {
    // A "position" that is no number: the writing pass hands it to its caller.
  }
  Doc.SaveXmlFile("fuzzed");
  return 0;
}
