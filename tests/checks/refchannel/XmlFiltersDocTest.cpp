#include "checks/refchannel/XmlFiltersDoc.h"

#include <sys/stat.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/refchannel/RefChannelFiles.h"
#include "tests/support/CheckHarness.h"
#include "tests/support/EnvironmentVariable.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string Caption = "Veltrion® 730 II Service Software";

TOrbExFilter Ex(std::int32_t Position) {
  TOrbExFilter F;
  F.Position = Position;
  return F;
}
TOrbEmFilter Em(std::int32_t Position) {
  TOrbEmFilter F;
  F.Position = Position;
  return F;
}

// Excitation filters at positions 1 and 3, an emission filter at position 3.
TOrbFilters Set() {
  TOrbFilters S;
  S.SetExFilter(0, Ex(1));
  S.SetExFilter(1, Ex(3));
  S.SetEmFilter(0, Em(3));
  return S;
}

// The system's files, with a look at each temporary file a save has written
// and flushed before it replaces the instrument file; what the look raises
// fails the rename.
class TWatchedFiles final : public TFileSystem {
 public:
  std::function<void(const std::filesystem::path& Temporary)> BeforeReplace;
  void Rename(const std::filesystem::path& From, const std::filesystem::path& To) const override {
    if (BeforeReplace) {
      BeforeReplace(From);
    }
    TFileSystem::Rename(From, To);
  }
};

struct TDocFixture {
  TDocFixture() { Folder.Write(TemplateFileName, ShuffledTemplate); }
  TRefChannelFolder Folder;
  TEventLog Log;
  TApplicationFrameworkServiceInterface Messages;
  TWatchedFiles Files;
  std::unique_ptr<TXmlFiltersDoc> Doc = [this] {
    Messages.Attach(&Log);
    return std::make_unique<TXmlFiltersDoc>(Folder.Path, Messages, Files);
  }();
};

TEST(XmlFiltersDoc, FileNamesCarryTheSerialNumberUnchanged) {
  EXPECT_EQ(TXmlFiltersDoc::FileName("12345"), "ReferenceChannelEEPROM_Instr_12345.xml");
  EXPECT_EQ(TXmlFiltersDoc::FileName("default"), "ReferenceChannelEEPROM_Instr_default.xml");
  EXPECT_EQ(TXmlFiltersDoc::FileName(""), TemplateFileName);
}

// The template is read with the program's data; an instrument's file is kept
// where the user may write, never in the program's own folder, unless the
// installation names one folder for both.
TEST(XmlFiltersDoc, TheTemplateIsTheProgramsAndTheInstrumentsFilesTheUsers) {
  const std::filesystem::path Program = "/opt/solvane/bin/solvane";
  struct TCase {
    const char* Named;  // the installation's folder; null for none
    const char* DataHome;
    const char* Home;
    const char* Template;
    const char* Files;
  };
  for (const TCase& C : {
           TCase{nullptr, "/home/ann/.data", "/home/ann", "/opt/solvane/bin",
                 "/home/ann/.data/solvane/reference-channel"},
           TCase{nullptr, "", "/home/ann", "/opt/solvane/bin",
                 "/home/ann/.local/share/solvane/reference-channel"},
           TCase{nullptr, "", "", "/opt/solvane/bin", "/opt/solvane/bin"},
           TCase{"/var/lib/solvane", "/home/ann/.data", "/home/ann", "/var/lib/solvane",
                 "/var/lib/solvane"},
       }) {
    const TEnvironmentVariable Named(TXmlFiltersDoc::FolderVariable, C.Named ? C.Named : "");
    const TEnvironmentVariable DataHome("XDG_DATA_HOME", C.DataHome);
    const TEnvironmentVariable Home("HOME", C.Home);
    EXPECT_EQ(TXmlFiltersDoc::FolderFor(Program), C.Template) << C.DataHome << " " << C.Home;
    EXPECT_EQ(TXmlFiltersDoc::FilesFolderFor(Program), C.Files) << C.DataHome << " " << C.Home;
  }
}

TEST(XmlFiltersDoc, ReadsEntriesInAnyOrderAndTheFirstElementOfAPosition) {
  TDocFixture F;
  F.Doc->LoadDefaultXmlFile();
  ASSERT_TRUE(F.Doc->Active());
  TOrbFilters S = Set();
  F.Doc->GetFiltersFromXml(S);

  EXPECT_TRUE(F.Log.Lines().empty());
  EXPECT_EQ(S.GetExFilter(1).WaveLength, 560) << "the second element of position 3 is not used";
  EXPECT_EQ(S.GetExFilter(1).RefChannelFactor, 995);
  EXPECT_EQ(S.GetExFilter(1).GetFlatFieldParam(5), 36);
  EXPECT_EQ(S.GetExFilter(0).GetFlatFieldParam(0), 11);
  EXPECT_EQ(S.GetEmFilter(0).WaveLength, 610);
  EXPECT_EQ(S.GetEmFilter(0).GetFlatFieldParam(3), 4);
  EXPECT_EQ(S.CoverMarkerExPosition, 2);
  EXPECT_EQ(S.CoverMarkerEmPosition, 4);
  EXPECT_EQ(S.LampIntFilterPosition, 5);
  EXPECT_EQ(S.FluorScalingFactor, 1000);
  EXPECT_EQ(S.LampMinIntensity, 4500);
  EXPECT_EQ(S.EepromStructureType, 2);
}

TEST(XmlFiltersDoc, SavesValuesAsDecimalTextAndKeepsWhatItDoesNotKnow) {
  TDocFixture F;
  F.Doc->LoadDefaultXmlFile();
  TOrbFilters S = Set();
  S.GetExFilter(1).WaveLength = -5;
  S.GetExFilter(1).RefChannelFactor = 1234;
  S.GetEmFilter(0).BandWidth = 17;
  S.LampIntFilterPosition = 4;
  S.GetExFilter(0).SetFlatFieldParam(2, 2147483647);
  F.Doc->SetFiltersToXml(S);
  F.Doc->SaveXmlFile("12345");

  const std::string Saved = F.Folder.Read("ReferenceChannelEEPROM_Instr_12345.xml");
  EXPECT_THAT(Saved, HasSubstr("waveLength=\"-5\""));
  EXPECT_THAT(Saved, HasSubstr("param3=\"2147483647\""));
  EXPECT_THAT(Saved, HasSubstr("<keep name=\"firmwareNote\" text=\"leave me\" count=\"7\""));
  EXPECT_THAT(Saved, HasSubstr("waveLength=\"999\" bandWidth=\"99\""))
      << "the second element of position 3 is never touched";
  EXPECT_THAT(Saved, HasSubstr("refChannelFactor=\"777\"")) << "not written for emission";
  EXPECT_THAT(Saved, HasSubstr("<y name=\"lampIntensity\" exPosition=\"4\""));
  EXPECT_EQ(F.Folder.Read(TemplateFileName), ShuffledTemplate) << "the template stays as it was";

  // The saved file loads again with the same values.
  TXmlFiltersDoc Again(F.Folder.Path, F.Messages);
  Again.LoadInstrumentXmlFile("12345");
  TOrbFilters Back = Set();
  Again.GetFiltersFromXml(Back);
  EXPECT_EQ(Back.GetExFilter(1).WaveLength, -5);
  EXPECT_EQ(Back.GetExFilter(1).RefChannelFactor, 1234);
  EXPECT_EQ(Back.GetEmFilter(0).BandWidth, 17);
  EXPECT_EQ(Back.GetExFilter(0).GetFlatFieldParam(2), 2147483647);
  EXPECT_EQ(Back.LampIntFilterPosition, 4);
  EXPECT_TRUE(F.Log.Lines().empty());
}

TEST(XmlFiltersDoc, AnEmissionFilterNeverReadsAReferenceChannelFactor) {
  TDocFixture F;
  F.Doc->LoadDefaultXmlFile();
  TOrbFilters S = Set();
  F.Doc->GetFilterFromXml("emission", S.GetExFilter(1), S);
  EXPECT_EQ(S.GetExFilter(1).WaveLength, 610)
      << "an excitation filter read from the emission group";
  EXPECT_EQ(S.GetExFilter(1).RefChannelFactor, 0);
}

TEST(XmlFiltersDoc, ANonNumericValueStopsThatFilterOnlyAndIsReported) {
  TDocFixture F;
  std::string Text = ShuffledTemplate;
  Text.replace(Text.find("param4=\"34\""), 11, "param4=\"abc\"");
  F.Folder.Write(TemplateFileName, Text);
  F.Doc->LoadDefaultXmlFile();
  TOrbFilters S = Set();
  F.Doc->GetFiltersFromXml(S);

  const TOrbExFilter& Bad = S.GetExFilter(1);
  EXPECT_EQ(Bad.RefChannelFactor, 995);
  EXPECT_EQ(Bad.GetFlatFieldParam(2), 33);
  EXPECT_EQ(Bad.GetFlatFieldParam(3), 0) << "the pass stopped at param4";
  EXPECT_EQ(S.GetExFilter(0).GetFlatFieldParam(5), 16);
  EXPECT_EQ(S.GetEmFilter(0).GetFlatFieldParam(5), 6);
  EXPECT_THAT(F.Log.Lines(),
              ElementsAre("message primary 640002001 " + Caption +
                          ": 640002001 Unable parse file ReferenceChannelEEPROM_Instr_.xml"));
}

TEST(XmlFiltersDoc, WithoutAnInstrumentFileTheTemplateIsLoadedSilently) {
  TDocFixture F;
  F.Doc->LoadInstrumentXmlFile("12345");
  EXPECT_TRUE(F.Doc->Active());
  EXPECT_TRUE(F.Log.Lines().empty());
}

TEST(XmlFiltersDoc, LoadFailuresAreReportedWithTheirMessages) {
  TDocFixture F;
  F.Folder.Write("ReferenceChannelEEPROM_Instr_77.xml", "<eeprom><unclosed></eeprom>");
  F.Doc->LoadInstrumentXmlFile("77");
  EXPECT_FALSE(F.Doc->Active());
  std::filesystem::remove(F.Folder.Path / TemplateFileName);
  F.Doc->LoadDefaultXmlFile();
  EXPECT_THAT(
      F.Log.Lines(),
      ElementsAre("message primary 640002004 " + Caption +
                      ": 640002004 Unable to load file ReferenceChannelEEPROM_Instr_77.xml",
                  "message secondary 640002003 " + Caption +
                      ": 640002003 Unable to load default file ReferenceChannelEEPROM_Instr_.xml"));
  // Nothing loaded: the passes do nothing and a save reports it.
  TOrbFilters S = Set();
  F.Doc->SetFiltersToXml(S);
  F.Doc->GetFiltersFromXml(S);
  F.Doc->SaveXmlFile("77");
  EXPECT_EQ(F.Log.Lines().size(), 3u);
  EXPECT_THAT(F.Log.Lines().back(), HasSubstr("640002002 Unable to create file "
                                              "ReferenceChannelEEPROM_Instr_77.xml"));
}

TEST(XmlFiltersDoc, ASerialThatCouldSteerThePathIsRefusedAndNeverUsed) {
  const std::string Long(TXmlFiltersDoc::LongestSerial + 1, '7');
  for (const std::string& Serial :
       {std::string("../etc"), std::string("a/b"), std::string("a\\b"), std::string(".."),
        std::string("12\n34"), std::string(""), Long}) {
    TDocFixture F;
    F.Doc->LoadDefaultXmlFile();
    F.Doc->SaveXmlFile(Serial);
    F.Doc->LoadInstrumentXmlFile(Serial);
    EXPECT_THAT(F.Folder.Names(), ElementsAre(TemplateFileName)) << Serial;
    const auto Lines = F.Log.Lines();
    ASSERT_EQ(Lines.size(), 2u) << Serial;
    EXPECT_THAT(Lines[0], HasSubstr("640002002 Unable to create file")) << Serial;
    EXPECT_THAT(Lines[1], HasSubstr("640002004 Unable to load file")) << Serial;
    EXPECT_EQ(Lines[1].find('\n'), std::string::npos) << "control characters are not shown";
  }
  EXPECT_TRUE(TXmlFiltersDoc::IsSafeSerial("VT-730.2711"));
  EXPECT_TRUE(TXmlFiltersDoc::IsSafeSerial(std::string(TXmlFiltersDoc::LongestSerial, '7')));
}

TEST(XmlFiltersDoc, ASaveInterruptedBeforeTheRenameLeavesTheOldFile) {
  TDocFixture F;
  const std::string Old = "<old/>";
  F.Folder.Write("ReferenceChannelEEPROM_Instr_12345.xml", Old);
  F.Doc->LoadDefaultXmlFile();
  std::string Temporary;
  F.Files.BeforeReplace = [&](const std::filesystem::path& P) {
    Temporary = P.filename().string();
    EXPECT_THAT(F.Folder.Read(Temporary), HasSubstr("firmwareNote")) << "written in full first";
    throw std::runtime_error("power cut");
  };
  F.Doc->SaveXmlFile("12345");
  EXPECT_EQ(F.Folder.Read("ReferenceChannelEEPROM_Instr_12345.xml"), Old);
  EXPECT_THAT(Temporary, ::testing::MatchesRegex("ReferenceChannelEEPROM_Instr_12345\\.xml\\."
                                                 "[0-9a-f]{16}\\.tmp"));
  EXPECT_THAT(F.Folder.Names(),
              ElementsAre(TemplateFileName, "ReferenceChannelEEPROM_Instr_12345.xml"))
      << "no temporary file is left behind";
  EXPECT_THAT(F.Log.Lines(), ElementsAre(HasSubstr("640002002")));

  F.Files.BeforeReplace = nullptr;
  F.Doc->SaveXmlFile("12345");
  EXPECT_THAT(F.Folder.Read("ReferenceChannelEEPROM_Instr_12345.xml"), HasSubstr("firmwareNote"));
}

TEST(XmlFiltersDoc, ASaveIntoAFolderThatIsGoneFailsWithItsMessage) {
  TDocFixture F;
  F.Doc->LoadDefaultXmlFile();
  std::filesystem::remove_all(F.Folder.Path);
  F.Doc->SaveXmlFile("12345");
  EXPECT_THAT(
      F.Log.Lines(),
      ElementsAre("message secondary 640002002 " + Caption +
                  ": 640002002 Unable to create file ReferenceChannelEEPROM_Instr_12345.xml"));
}

TEST(XmlFiltersDoc, TheShippedTemplateLoadsAndFillsAWholeFilterSet) {
  TEventLog Log;
  TApplicationFrameworkServiceInterface Messages;
  Messages.Attach(&Log);
  TXmlFiltersDoc Doc(std::filesystem::path(SOLVANE_SOURCE_DIR) / "data", Messages);
  Doc.LoadDefaultXmlFile();
  TOrbFilters S;
  for (int I = 0; I < 6; ++I) {
    S.SetExFilter(I, Ex(I));
    S.SetEmFilter(I, Em(I));
  }
  Doc.GetFiltersFromXml(S);
  EXPECT_TRUE(Log.Lines().empty());
  EXPECT_EQ(S.GetExFilter(1).WaveLength, 470);
  EXPECT_EQ(S.GetExFilter(4).RefChannelFactor, 1020);
  EXPECT_EQ(S.GetEmFilter(5).WaveLength, 682);
  EXPECT_EQ(S.EepromStructureType, 2);
}

TEST(XmlFiltersDoc, ASaveKeepsTheTemplatesDeclarationAndComments) {
  TDocFixture F;
  std::filesystem::copy_file(std::filesystem::path(SOLVANE_SOURCE_DIR) / "data" / TemplateFileName,
                             F.Folder.Path / TemplateFileName,
                             std::filesystem::copy_options::overwrite_existing);
  F.Doc->LoadDefaultXmlFile();
  F.Doc->SaveXmlFile("2711");
  const std::string Saved = F.Folder.Read("ReferenceChannelEEPROM_Instr_2711.xml");
  EXPECT_EQ(Saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << Saved;
  EXPECT_THAT(Saved, HasSubstr("<!-- Reference-channel EEPROM data"));
}

// Elements nested Levels deep inside the root: <r><n><n>...</n></n></r>.
std::string Nested(int Levels) {
  std::string Text = "<r>";
  for (int I = 1; I < Levels; ++I) {
    Text += "<n>";
  }
  for (int I = 1; I < Levels; ++I) {
    Text += "</n>";
  }
  return Text + "</r>";
}

// Each row puts something in place of the file; none of it may load (or block).
TEST(XmlFiltersDoc, OnlyARegularFileOfBoundedSizeAndNestingIsLoaded) {
  using TPlace = std::function<void(const std::filesystem::path&)>;
  const auto Text = [](std::string Content) {
    return [Content](const std::filesystem::path& P) { std::ofstream(P) << Content; };
  };
  const struct {
    const char* What;
    TPlace Place;
  } Rows[] = {
      {"a FIFO", [](const std::filesystem::path& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); }},
      {"a folder", [](const std::filesystem::path& P) { std::filesystem::create_directory(P); }},
      {"a link to a device",
       [](const std::filesystem::path& P) { std::filesystem::create_symlink("/dev/zero", P); }},
      {"a file over the size limit",
       Text("<r>" + std::string(TXmlFiltersDoc::LargestFile, ' ') + "</r>")},
      {"elements nested one level too deep", Text(Nested(TXmlFiltersDoc::DeepestNesting + 1))},
      {"elements nested ten thousand levels", Text(Nested(10000))},
  };
  for (const auto& Row : Rows) {
    TDocFixture F;
    const std::filesystem::path Instrument = F.Folder.Path / "ReferenceChannelEEPROM_Instr_7.xml";
    Row.Place(Instrument);
    F.Doc->LoadInstrumentXmlFile("7");
    EXPECT_FALSE(F.Doc->Active()) << Row.What;
    std::filesystem::remove(F.Folder.Path / TemplateFileName);
    Row.Place(F.Folder.Path / TemplateFileName);
    F.Doc->LoadDefaultXmlFile();
    EXPECT_FALSE(F.Doc->Active()) << Row.What;
    EXPECT_THAT(F.Log.Lines(), ElementsAre(HasSubstr("640002004 Unable to load file "
                                                     "ReferenceChannelEEPROM_Instr_7.xml"),
                                           HasSubstr("640002003 Unable to load default file")))
        << Row.What;
  }
  TDocFixture F;
  F.Folder.Write(TemplateFileName, Nested(TXmlFiltersDoc::DeepestNesting));
  F.Doc->LoadDefaultXmlFile();
  EXPECT_TRUE(F.Doc->Active()) << "nesting up to the limit loads";
}

// A link planted as the instrument file or under a temporary's name never
// makes a save write through it.
TEST(XmlFiltersDoc, ASaveNeverWritesThroughALink) {
  TDocFixture F;
  F.Folder.Write("victim", "precious");
  const std::string Name = "ReferenceChannelEEPROM_Instr_12345.xml";
  std::filesystem::create_symlink(F.Folder.Path / "victim", F.Folder.Path / Name);
  std::filesystem::create_symlink(F.Folder.Path / "victim", F.Folder.Path / (Name + ".tmp"));
  F.Doc->LoadDefaultXmlFile();
  std::vector<std::string> Temporaries;
  F.Files.BeforeReplace = [&](const std::filesystem::path& P) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(P)));
    Temporaries.push_back(P.filename().string());
  };
  F.Doc->SaveXmlFile("12345");
  F.Doc->SaveXmlFile("12345");
  EXPECT_EQ(F.Folder.Read("victim"), "precious");
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(F.Folder.Path / Name)))
      << "the link was replaced by the saved file";
  EXPECT_THAT(F.Folder.Read(Name), HasSubstr("firmwareNote"));
  ASSERT_EQ(Temporaries.size(), 2u);
  EXPECT_NE(Temporaries[0], Temporaries[1]) << "each save has a name of its own";
  EXPECT_TRUE(F.Log.Lines().empty());
}

// Non-ASCII text in an entry the document does not know keeps its bytes across
// loads and saves, whatever the file declares.
TEST(XmlFiltersDoc, UnknownContentKeepsItsBytesWhateverTheEncoding) {
  const struct {
    const char* What;
    std::string Prolog;
    std::string Note;
  } Rows[] = {
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
       "caf\xE9 \xB0"
       "C"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x80 caf\xE9"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>",
       "caf\xC3\xA9 \xC2\xB0"
       "C"},
  };
  for (const auto& Row : Rows) {
    TDocFixture F;
    const std::string Entry = "<keep name=\"note\">" + Row.Note + "</keep>";
    F.Folder.Write(TemplateFileName,
                   Row.Prolog + "\n<eeprom>" + Entry +
                       "<e name=\"lampMinIntensity\" minIntensity=\"1\"/></eeprom>\n");
    TOrbFilters S;
    S.SetExFilter(0, Ex(9));  // the set-wide values are written with each filter
    S.LampMinIntensity = 4500;
    F.Doc->LoadDefaultXmlFile();
    F.Doc->SetFiltersToXml(S);
    F.Doc->SaveXmlFile("1");
    F.Doc->LoadInstrumentXmlFile("1");
    F.Doc->SaveXmlFile("2");
    const std::string First = F.Folder.Read("ReferenceChannelEEPROM_Instr_1.xml");
    EXPECT_EQ(First.rfind(Row.Prolog, 0), 0u) << Row.What;
    EXPECT_THAT(First, HasSubstr(Entry)) << Row.What;
    EXPECT_THAT(First, HasSubstr("minIntensity=\"4500\"")) << Row.What;
    EXPECT_EQ(F.Folder.Read("ReferenceChannelEEPROM_Instr_2.xml"), First) << Row.What;
    EXPECT_TRUE(F.Log.Lines().empty()) << Row.What;
  }
}

}  // namespace
}  // namespace solvane::test
