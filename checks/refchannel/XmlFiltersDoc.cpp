#include "checks/refchannel/XmlFiltersDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/jobs/FileDescriptor.h"

namespace solvane {

namespace {

const char* const ExcitationGroup = "excitation";

// The attribute's text as a 32-bit integer; raises for a missing attribute or a
// text that is not a plain decimal integer.
std::int32_t IntAttribute(const pugi::xml_node& Node, const char* Name) {
  const pugi::xml_attribute A = Node.attribute(Name);
  if (!A) {
    throw std::invalid_argument(std::string("attribute \"") + Name + "\" is missing");
  }
  const std::string Text = A.value();
  std::int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Ec != std::errc() || Ptr != End) {
    throw std::invalid_argument(std::string("attribute \"") + Name + "\" is not an integer: \"" +
                                Text + "\"");
  }
  return Value;
}

void SetAttribute(pugi::xml_node& Node, const char* Name, std::int32_t Value) {
  pugi::xml_attribute A = Node.attribute(Name);
  if (!A) {
    A = Node.append_attribute(Name);
  }
  A.set_value(std::to_string(Value).c_str());
}

bool IsElement(const pugi::xml_node& Node) {
  return Node.type() == pugi::node_element;
}

// The first element of a group whose "position" is Position; none without one.
pugi::xml_node FilterElement(const pugi::xml_node& Group, std::int32_t Position) {
  for (const pugi::xml_node Child : Group.children()) {
    if (IsElement(Child) && IntAttribute(Child, "position") == Position) {
      return Child;
    }
  }
  return {};
}

// A serial number as it may appear in a message: control characters shown as "?".
std::string Printable(const std::string& Serial) {
  std::string Out = Serial;
  for (char& C : Out) {
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7f) {
      C = '?';
    }
  }
  return Out;
}

// The set-wide values of an entry of the root, read or written by its "name".
template <class TAction>
void ForSetWideValue(const std::string& Name, TAction&& Action) {
  if (Name == "coverMarker") {
    Action("exPosition", &TOrbFilters::CoverMarkerExPosition);
    Action("emPosition", &TOrbFilters::CoverMarkerEmPosition);
  } else if (Name == "lampIntensity") {
    Action("exPosition", &TOrbFilters::LampIntFilterPosition);
  } else if (Name == "fluorScalingFactor") {
    Action("scalingFactor", &TOrbFilters::FluorScalingFactor);
  } else if (Name == "eepromStructureType") {
    Action("structureType", &TOrbFilters::EepromStructureType);
  } else if (Name == "lampMinIntensity") {
    Action("minIntensity", &TOrbFilters::LampMinIntensity);
  }
}

const char* const ParamNames[6] = {"param1", "param2", "param3", "param4", "param5", "param6"};

[[noreturn]] void ThrowErrno(const std::string& What) {
  throw std::system_error(errno, std::generic_category(), What);
}

// The content of a regular file of at most Largest bytes; raises for anything
// else. Opened without blocking, so a FIFO or a device named as the file is
// refused instead of waited on.
std::string ReadRegularFile(const std::filesystem::path& Path, std::size_t Largest) {
  TFileDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat Status {};
  if (File.Get() < 0 || ::fstat(File.Get(), &Status) != 0) {
    ThrowErrno("cannot open " + Path.string());
  }
  if (!S_ISREG(Status.st_mode)) {
    throw std::runtime_error(Path.string() + " is not a regular file");
  }
  std::string Bytes(Largest + 1, '\0');
  std::size_t Read = 0;
  while (Read < Bytes.size()) {
    const ssize_t N = ::read(File.Get(), Bytes.data() + Read, Bytes.size() - Read);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N < 0) {
      ThrowErrno("cannot read " + Path.string());
    }
    if (N == 0) {
      break;
    }
    Read += static_cast<std::size_t>(N);
  }
  if (Read > Largest) {
    throw std::runtime_error(Path.string() + " is larger than " + std::to_string(Largest) +
                             " bytes");
  }
  Bytes.resize(Read);
  return Bytes;
}

// Whether elements nest deeper than Deepest levels (the document element is level 1).
bool NestsDeeperThan(pugi::xml_document& Document, int Deepest) {
  class TDepthWalker final : public pugi::xml_tree_walker {
   public:
    explicit TDepthWalker(int Deepest) : FDeepest(Deepest) {}
    bool for_each(pugi::xml_node& Node) override {
      // depth() counts from 0 for the document's own children.
      FTooDeep = Node.type() == pugi::node_element && depth() >= FDeepest;
      return !FTooDeep;
    }
    bool TooDeep() const { return FTooDeep; }

   private:
    int FDeepest;
    bool FTooDeep = false;
  };
  TDepthWalker Walker(Deepest);
  Document.traverse(Walker);
  return Walker.TooDeep();
}

bool StartsWithByteOrderMark(const std::string& Bytes) {
  for (const std::string_view Mark : {std::string_view("\xEF\xBB\xBF"),
                                      std::string_view("\xFE\xFF"), std::string_view("\xFF\xFE")}) {
    if (std::string_view(Bytes).substr(0, Mark.size()) == Mark) {
      return true;
    }
  }
  return false;
}

}  // namespace

TXmlFiltersDoc::TXmlFiltersDoc()
    : FOwnMessages(std::make_unique<TApplicationFrameworkServiceInterface>()),
      FMessages(*FOwnMessages),
      FFiles(FSystemFiles),
      FFolder(FilesFolderFor(FSystemFiles.ExecutablePath())),
      FTemplateFolder(FolderFor(FSystemFiles.ExecutablePath())),
      FXmlDocument(std::make_unique<pugi::xml_document>()),
      FMakeFolder(true) {}

// Written out rather than delegated: the system's files are a member, which a
// delegating constructor would name before the object exists.
TXmlFiltersDoc::TXmlFiltersDoc(std::filesystem::path Folder,
                               TApplicationFrameworkServiceInterface& Messages)
    : FMessages(Messages),
      FFiles(FSystemFiles),
      FFolder(Folder),
      FTemplateFolder(std::move(Folder)),
      FXmlDocument(std::make_unique<pugi::xml_document>()),
      FMakeFolder(false) {}

TXmlFiltersDoc::TXmlFiltersDoc(std::filesystem::path Folder,
                               TApplicationFrameworkServiceInterface& Messages,
                               const TFileSystem& Files)
    : TXmlFiltersDoc(Folder, Folder, Messages, Files) {
  FMakeFolder = false;
}

TXmlFiltersDoc::TXmlFiltersDoc(std::filesystem::path Folder, std::filesystem::path TemplateFolder,
                               TApplicationFrameworkServiceInterface& Messages,
                               const TFileSystem& Files)
    : FMessages(Messages),
      FFiles(Files),
      FFolder(std::move(Folder)),
      FTemplateFolder(std::move(TemplateFolder)),
      FXmlDocument(std::make_unique<pugi::xml_document>()),
      FMakeFolder(true) {}

TXmlFiltersDoc::~TXmlFiltersDoc() = default;

std::filesystem::path TXmlFiltersDoc::FolderFor(const std::filesystem::path& Executable) {
  return RefChannelFiles::FolderFor(Executable);
}

std::filesystem::path TXmlFiltersDoc::FilesFolderFor(const std::filesystem::path& Executable) {
  return RefChannelFiles::FilesFolderFor(Executable);
}

std::string TXmlFiltersDoc::FileName(const std::string& Serial) {
  return RefChannelFiles::FileName(Serial);
}

bool TXmlFiltersDoc::IsSafeSerial(const std::string& Serial) {
  if (Serial.empty() || Serial.size() > LongestSerial || Serial.find("..") != std::string::npos) {
    return false;
  }
  for (const char C : Serial) {
    if (C == '/' || C == '\\' || static_cast<unsigned char>(C) < 0x20 || C == 0x7f) {
      return false;
    }
  }
  return true;
}

void TXmlFiltersDoc::Show(std::int64_t Number, const std::string& Text) {
  FMessages.ShowMessage(Number, 0, RefChannelMessage::Caption, {}, Text);
}

void TXmlFiltersDoc::ShowSecondary(std::int64_t Number, const std::string& Text) {
  FMessages.ShowSecondaryMessage(Number, 0, RefChannelMessage::Caption, {}, Text);
}

bool TXmlFiltersDoc::LoadFile(const std::filesystem::path& Path) {
  // The parser needs no per-thread set-up; the previous content is replaced.
  FActive = false;
  const std::string Bytes = ReadRegularFile(Path, LargestFile);
  // Declaration, comments and processing instructions are kept for the save.
  const pugi::xml_parse_result Result =
      FXmlDocument->load_buffer(Bytes.data(), Bytes.size(), pugi::parse_full);
  if (!Result || NestsDeeperThan(*FXmlDocument, DeepestNesting)) {
    FXmlDocument->reset();
    return false;
  }
  FEncoding = Result.encoding;
  FByteOrderMark = StartsWithByteOrderMark(Bytes);
  FActive = true;
  return true;
}

void TXmlFiltersDoc::LoadInstrumentXmlFile(const std::string& Serial) {
  const auto Failed = [&] {
    Show(RefChannelMessage::UnableToLoad, std::to_string(RefChannelMessage::UnableToLoad) +
                                              " Unable to load file " +
                                              FileName(Printable(Serial)));
  };
  if (!IsSafeSerial(Serial)) {
    Failed();
    return;
  }
  try {
    const std::filesystem::path Path = FFolder / FileName(Serial);
    if (!std::filesystem::exists(Path)) {
      LoadDefaultXmlFile();
    } else if (!LoadFile(Path)) {
      Failed();
    }
  } catch (const std::exception&) {
    Failed();
  }
}

void TXmlFiltersDoc::LoadDefaultXmlFile() {
  const std::string Text = std::to_string(RefChannelMessage::UnableToLoadDefault) +
                           " Unable to load default file " + FileName("");
  try {
    const std::filesystem::path Path = FTemplateFolder / FileName("");
    if (!std::filesystem::exists(Path) || !LoadFile(Path)) {
      ShowSecondary(RefChannelMessage::UnableToLoadDefault, Text);
    }
  } catch (const std::exception&) {
    ShowSecondary(RefChannelMessage::UnableToLoadDefault, Text);
  }
}

std::optional<std::filesystem::path> TXmlFiltersDoc::SaveXmlFile(const std::string& Serial) {
  FSaveFailure.clear();
  try {
    if (!FActive) {
      throw std::runtime_error("no document is loaded");
    }
    if (!IsSafeSerial(Serial)) {
      throw std::runtime_error("the serial number cannot name a file");
    }
    if (FMakeFolder) {
      std::filesystem::create_directories(FFolder);  // the user's data folder, the first time
    }
    const std::filesystem::path Target = FFolder / FileName(Serial);
    FFiles.ReplaceFile(Target, SavedText());
    return Target;
  } catch (const std::exception& E) {
    FSaveFailure = E.what();
    ShowUnableToCreate(Serial);
  }
  return std::nullopt;
}

void TXmlFiltersDoc::ShowUnableToCreate(const std::string& Serial) {
  ShowSecondary(RefChannelMessage::UnableToCreate,
                std::to_string(RefChannelMessage::UnableToCreate) + " Unable to create file " +
                    FileName(Printable(Serial)));
}

// The document as saved: indented (the nesting is bounded, so the size grows
// linearly with the document), in the encoding and with the byte-order mark the
// file was read with.
std::string TXmlFiltersDoc::SavedText() const {
  std::ostringstream Text;
  const unsigned Format = pugi::format_indent | (FByteOrderMark ? pugi::format_write_bom : 0U);
  FXmlDocument->save(Text, "  ", Format, FEncoding);
  return Text.str();
}

pugi::xml_node TXmlFiltersDoc::Root() const {
  if (!FActive) {
    return {};
  }
  const pugi::xml_node Root = FXmlDocument->document_element();
  return Root.first_child() ? Root : pugi::xml_node();
}

void TXmlFiltersDoc::GetFiltersFromXml(TOrbFilters& Filters) {
  for (int I = 0; I < Filters.ExFilterCount(); ++I) {
    TOrbExFilter Filter = Filters.GetExFilter(I);
    GetFilterFromXml("excitation", Filter, Filters);
    Filters.SetExFilter(I, Filter);
  }
  for (int I = 0; I < Filters.EmFilterCount(); ++I) {
    TOrbEmFilter Filter = Filters.GetEmFilter(I);
    GetFilterFromXml("emission", Filter, Filters);
    Filters.SetEmFilter(I, Filter);
  }
}

void TXmlFiltersDoc::GetFilterFromXml(const std::string& Name, TOrbFilter& Filter,
                                      TOrbFilters& Filters) {
  const pugi::xml_node Document = Root();
  if (!Document) {
    return;
  }
  try {
    for (const pugi::xml_node Entry : Document.children()) {
      if (!IsElement(Entry)) {
        continue;
      }
      const std::string EntryName = Entry.attribute("name").value();
      ForSetWideValue(EntryName, [&](const char* Attribute, std::int32_t TOrbFilters::*Field) {
        Filters.*Field = IntAttribute(Entry, Attribute);
      });
      if (EntryName != Name || !Entry.attribute("name")) {
        continue;
      }
      const pugi::xml_node F = FilterElement(Entry, Filter.Position);
      if (!F) {
        continue;
      }
      Filter.WaveLength = IntAttribute(F, "waveLength");
      Filter.BandWidth = IntAttribute(F, "bandWidth");
      Filter.FilterType = IntAttribute(F, "type");
      Filter.Date = IntAttribute(F, "date");
      if (auto* Ex = dynamic_cast<TOrbExFilter*>(&Filter);
          Ex != nullptr && Name == ExcitationGroup) {
        Ex->RefChannelFactor = IntAttribute(F, "refChannelFactor");
      }
      for (int I = 0; I < 6; ++I) {
        Filter.SetFlatFieldParam(I, IntAttribute(F, ParamNames[I]));
      }
    }
  } catch (const std::exception&) {
    Show(RefChannelMessage::UnableToParse,
         std::to_string(RefChannelMessage::UnableToParse) + " Unable parse file " + FileName(""));
  }
}

void TXmlFiltersDoc::SetFiltersToXml(const TOrbFilters& Filters) {
  for (int I = 0; I < Filters.ExFilterCount(); ++I) {
    SetFilterToXml(Filters.GetExFilter(I), Filters);
  }
  for (int I = 0; I < Filters.EmFilterCount(); ++I) {
    SetFilterToXml(Filters.GetEmFilter(I), Filters);
  }
}

void TXmlFiltersDoc::SetFilterToXml(const TOrbFilter& Filter, const TOrbFilters& Filters) {
  pugi::xml_node Document = Root();
  if (!Document) {
    return;
  }
  for (pugi::xml_node Entry : Document.children()) {
    if (!IsElement(Entry)) {
      continue;
    }
    const std::string EntryName = Entry.attribute("name").value();
    ForSetWideValue(EntryName, [&](const char* Attribute, std::int32_t TOrbFilters::*Field) {
      SetAttribute(Entry, Attribute, Filters.*Field);
    });
    if (EntryName != Filter.GroupName || !Entry.attribute("name")) {
      continue;
    }
    pugi::xml_node F = FilterElement(Entry, Filter.Position);
    if (!F) {
      continue;
    }
    SetAttribute(F, "waveLength", Filter.WaveLength);
    SetAttribute(F, "bandWidth", Filter.BandWidth);
    SetAttribute(F, "type", Filter.FilterType);
    SetAttribute(F, "date", Filter.Date);
    if (const auto* Ex = dynamic_cast<const TOrbExFilter*>(&Filter)) {
      SetAttribute(F, "refChannelFactor", Ex->RefChannelFactor);
    }
    for (int I = 0; I < 6; ++I) {
      SetAttribute(F, ParamNames[I], Filter.GetFlatFieldParam(I));
    }
  }
}

}  // namespace solvane
