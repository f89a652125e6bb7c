#pragma once

// The reference-channel file: the instrument's filter data (excitation and
// emission filters with their flat-field parameters and reference-channel
// factors, and the set-wide values) as one XML file per instrument,
// "ReferenceChannelEEPROM_Instr_<serial>.xml", in the reference-channel folder.
// The file is never built from nothing: the template
// "ReferenceChannelEEPROM_Instr_.xml" (shipped beside the program) is loaded,
// its values are overwritten and the result is saved under the instrument's name.
//
// Elements are found by their attributes only: the root's children by "name",
// a group's filters by "position". Tags, other attributes and other entries are
// kept as the template has them. Failures end in one of four numbered messages
// of the message service; only the writing passes raise to their caller.
//
// A file is read only when it is a regular file of at most LargestFile bytes
// whose elements nest at most DeepestNesting levels; anything else (a FIFO, a
// device, a file grown huge or nested without end) is a file that cannot be
// loaded. A save writes in the encoding the file was read in, so content the
// document does not know keeps its bytes whatever encoding the file declares.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "checks/refchannel/RefChannelFileNames.h"
#include "platform/jobs/Filters.h"
#include "platform/jobs/JobContext.h"
#include "platform/jobs/MessageService.h"

namespace solvane {

namespace RefChannelMessage {
inline constexpr std::int64_t UnableToParse = 640002001;
inline constexpr std::int64_t UnableToCreate = 640002002;
inline constexpr std::int64_t UnableToLoadDefault = 640002003;
inline constexpr std::int64_t UnableToLoad = 640002004;
inline constexpr const char* Caption = "Veltrion® 730 II Service Software";
}  // namespace RefChannelMessage

class TXmlFiltersDoc : public TObject {
 public:
  // Longest serial number used in a file name.
  static constexpr std::size_t LongestSerial = 64;
  static constexpr const char* FolderVariable = RefChannelFiles::FolderVariable;
  // Largest file read, in bytes; the shipped template is a few kilobytes.
  static constexpr std::size_t LargestFile = std::size_t{1} << 20;
  // Deepest nesting of elements read: the format needs three levels.
  static constexpr int DeepestNesting = 32;

  // The folders of the running program, a message service of its own and the
  // system's files.
  TXmlFiltersDoc();
  // The instruments' files and the template in one folder; a save replaces a
  // file through Files (the system's when not given).
  TXmlFiltersDoc(std::filesystem::path Folder, TApplicationFrameworkServiceInterface& Messages);
  TXmlFiltersDoc(std::filesystem::path Folder, TApplicationFrameworkServiceInterface& Messages,
                 const TFileSystem& Files);
  // The instruments' files in Folder, made on the first save where it is
  // missing (the user's data folder), the template in TemplateFolder.
  TXmlFiltersDoc(std::filesystem::path Folder, std::filesystem::path TemplateFolder,
                 TApplicationFrameworkServiceInterface& Messages, const TFileSystem& Files);
  ~TXmlFiltersDoc() override;
  std::string ClassName() const override { return "TXmlFiltersDoc"; }

  // The template's folder: FolderVariable when set, else the folder that holds
  // it for the running program Executable.
  static std::filesystem::path FolderFor(const std::filesystem::path& Executable);
  // The instruments' files' folder: FolderVariable when set, else the user's
  // data folder (RefChannelFileNames.h).
  static std::filesystem::path FilesFolderFor(const std::filesystem::path& Executable);
  // "ReferenceChannelEEPROM_Instr_" + Serial + ".xml"; "" gives the template.
  static std::string FileName(const std::string& Serial);
  // A serial number that can only name a file in the folder: not empty, at most
  // LongestSerial characters, no path separator, no "..", no control character.
  static bool IsSafeSerial(const std::string& Serial);

  void LoadInstrumentXmlFile(const std::string& Serial);
  void LoadDefaultXmlFile();
  // Replaces the instrument's file whole (TFileSystem::ReplaceFile). The file
  // written; none when the numbered message told why it was not, and
  // SaveFailure() says what failed.
  std::optional<std::filesystem::path> SaveXmlFile(const std::string& Serial);
  const std::string& SaveFailure() const { return FSaveFailure; }
  // Reports that the instrument file of Serial was not saved.
  void ShowUnableToCreate(const std::string& Serial);

  void GetFiltersFromXml(TOrbFilters& Filters);
  void GetFilterFromXml(const std::string& Name, TOrbFilter& Filter, TOrbFilters& Filters);
  // Raise std::invalid_argument for a "position" that is not a decimal integer.
  void SetFiltersToXml(const TOrbFilters& Filters);
  void SetFilterToXml(const TOrbFilter& Filter, const TOrbFilters& Filters);

  // The document holds a loaded file.
  bool Active() const { return FActive; }
  const pugi::xml_document& XmlDocument() const { return *FXmlDocument; }
  const std::filesystem::path& Folder() const { return FFolder; }

 private:
  // The root's element children, when the document is loaded and has any.
  pugi::xml_node Root() const;
  bool LoadFile(const std::filesystem::path& Path);
  std::string SavedText() const;
  void Show(std::int64_t Number, const std::string& Text);
  void ShowSecondary(std::int64_t Number, const std::string& Text);

  std::unique_ptr<TApplicationFrameworkServiceInterface> FOwnMessages;
  TApplicationFrameworkServiceInterface& FMessages;
  TFileSystem FSystemFiles;
  const TFileSystem& FFiles;
  std::filesystem::path FFolder;
  std::filesystem::path FTemplateFolder;
  std::unique_ptr<pugi::xml_document> FXmlDocument;
  std::string FSaveFailure;
  bool FMakeFolder = false;
  bool FActive = false;
  // How the loaded file was encoded, for the save.
  pugi::xml_encoding FEncoding = pugi::encoding_utf8;
  bool FByteOrderMark = false;
};

}  // namespace solvane
