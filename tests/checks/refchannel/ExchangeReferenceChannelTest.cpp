#include "checks/refchannel/ExchangeReferenceChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/Replies.h"
#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/checks/refchannel/RefChannelFiles.h"
#include "tests/support/CheckHarness.h"
#include "tests/support/EnvironmentVariable.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The instrument's filter set as GetFilters sends it: six excitation filters at
// positions 0 to 5 and two emission filters.
TLinkReply FilterSetReply(std::int64_t StructureType) {
  std::vector<std::int64_t> Ex;
  for (std::int64_t P = 0; P < 6; ++P) {
    Ex.insert(Ex.end(), {P, 400 + P, 20, 1, 20240115, P, P, P, P, P, P, 900 + P});
  }
  const std::vector<std::int64_t> Em = {1, 520, 15, 1, 20240115, 1, 2, 3, 4, 5, 6,
                                        2, 558, 15, 1, 20240115, 0, 0, 0, 0, 0, 0};
  return ToLinkReply(TFiltersReply{"VT730 II", Ex, Em, 2, 3, 5, 1000, 4500,
                                   static_cast<std::int32_t>(StructureType)});
}

TLinkReply SerialReply(const std::string& Serial) {
  TInstrumentStatesReply States;
  States.SerialNumber = Serial;
  return ToLinkReply(States);
}

struct TPanelFixture {
  explicit TPanelFixture(std::int64_t StructureType = 2, std::vector<std::string> Answers = {}) {
    Folder.Write(TemplateFileName, ShuffledTemplate);
    H.Os.Executable = Folder.Path / "solvane";
    H.Link.Reply("TModuleResourceServer.GetFilters", FilterSetReply(StructureType));
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", SerialReply("12345"));
    Check = H.Make<TExchangeReferenceChannel>(2301);
    Engineer = std::make_unique<TScriptedEngineer>(*Check, std::move(Answers));
  }
  TRefChannelFolder Folder;
  // The instruments' files beside the template, as an installation that names
  // its folder keeps them.
  TEnvironmentVariable FilesFolder{TXmlFiltersDoc::FolderVariable, Folder.Path.string()};
  TCheckHarness H;
  std::unique_ptr<TExchangeReferenceChannel, TCheckDeleterOf<TExchangeReferenceChannel>> Check;
  std::unique_ptr<TScriptedEngineer> Engineer;
};

TEST(ExchangeReferenceChannel, LoadsTheTemplateWhenBuiltAndStartsByItself) {
  TPanelFixture F;
  EXPECT_TRUE(F.Check->XmlFiltersDoc().Active());
  EXPECT_TRUE(F.H.Link.Calls().empty());
  EXPECT_EQ(F.Check->Filters(), nullptr);
}

TEST(ExchangeReferenceChannel, WritesTheWholeSetIntoTheEeprom) {
  TPanelFixture F(2, {"6", "8"});
  F.Check->Execute();
  std::vector<std::string> Expected = {"TModuleResourceServer.GetFilters(30)",
                                       "TCtrlDetectionControl.SetEEPROMStructureType(2, 30)",
                                       "TCtrlDetectionControl.SetFluorScalingFactor(1000, 30)",
                                       "TCtrlDetectionControl.SetMarkerDetectionFilter(2, 3, 30)",
                                       "TCtrlDetectionControl.SetLampIntFilter(5, 4500, 30)"};
  for (int P = 0; P < 6; ++P) {
    const std::string V = std::to_string(P);
    Expected.push_back("TCtrlDetectionControl.SetEXFilterParameter(" + V + ", 40" + V +
                       ", 20, 1, 20240115, " + V + ", " + V + ", " + V + ", " + V + ", " + V +
                       ", " + V + ", 30)");
  }
  Expected.push_back(
      "TCtrlDetectionControl.SetEMFilterParameter(1, 520, 15, 1, 20240115, 1, 2, 3, 4, 5, 6, 30)");
  Expected.push_back(
      "TCtrlDetectionControl.SetEMFilterParameter(2, 558, 15, 1, 20240115, 0, 0, 0, 0, 0, 0, 30)");
  Expected.push_back("TCtrlDetectionControl.SetRefChnFactor(900, 901, 902, 903, 904, 905, 30)");
  EXPECT_THAT(F.H.Link.CallTexts(), ::testing::ElementsAreArray(Expected));
  EXPECT_THAT(F.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue2=Read", "notify OutputValue2=Written"));
  EXPECT_THAT(F.H.Log.Lines("object"), ElementsAre("object TOrbFilters"));
  EXPECT_TRUE(F.H.Log.Lines("done").empty()) << "a panel gives no verdict";
}

TEST(ExchangeReferenceChannel, StructureTypeZeroSkipsTheSetWideValues) {
  TPanelFixture F(0, {"6", "8"});
  F.Check->Execute();
  EXPECT_EQ(F.H.Link.CountOf("TCtrlDetectionControl.SetFluorScalingFactor"), 0);
  EXPECT_EQ(F.H.Link.CountOf("TCtrlDetectionControl.SetMarkerDetectionFilter"), 0);
  EXPECT_EQ(F.H.Link.CountOf("TCtrlDetectionControl.SetLampIntFilter"), 0);
  EXPECT_EQ(F.H.Link.CountOf("TCtrlDetectionControl.SetEXFilterParameter"), 6);
  EXPECT_EQ(F.H.Link.CountOf("TCtrlDetectionControl.SetEMFilterParameter"), 2);
  EXPECT_EQ(F.H.Link.CountOf("TCtrlDetectionControl.SetRefChnFactor"), 1);
  EXPECT_THAT(F.H.Log.Lines("notify").back(), "notify OutputValue2=Written");
}

TEST(ExchangeReferenceChannel, ARejectedStructureTypeWritesNothingElse) {
  TPanelFixture F(2, {"6", "8"});
  TLinkReply Refused;
  Refused.Common = {true, 9, "EEPROM write protected"};
  F.H.Link.Reply("TCtrlDetectionControl.SetEEPROMStructureType", Refused);
  F.Check->Execute();
  EXPECT_THAT(F.H.Link.CallTexts(),
              ElementsAre("TModuleResourceServer.GetFilters(30)",
                          "TCtrlDetectionControl.SetEEPROMStructureType(2, 30)"));
  EXPECT_THAT(F.H.Log.Lines("notify"), ElementsAre("notify OutputValue2=Read"));
  EXPECT_TRUE(F.H.Log.Lines("trace").empty()) << "the failure is not judged";
}

TEST(ExchangeReferenceChannel, ASetOfFewerThanSixExcitationFiltersIsNotWritten) {
  TPanelFixture F;
  TOrbFilters Small;
  Small.SetExFilter(0, TOrbExFilter{});
  F.Check->SetFilters(&Small);
  F.Check->Write();
  EXPECT_TRUE(F.H.Link.Calls().empty());
  EXPECT_THAT(F.H.Log.Lines("trace 100"), ElementsAre(HasSubstr("1 excitation filters")));
}

TEST(ExchangeReferenceChannel, SavesUnderTheSerialAndLoadsBack) {
  TPanelFixture F(2, {"6", "5", "9"});
  F.Check->Execute();
  const std::string Saved = F.Folder.Read("ReferenceChannelEEPROM_Instr_12345.xml");
  EXPECT_THAT(Saved, HasSubstr("waveLength=\"403\""));
  EXPECT_THAT(Saved, HasSubstr("refChannelFactor=\"903\""));
  EXPECT_THAT(
      CallsFrom(F.H.Link, 1),
      ElementsAre("TModuleDetection.Init(30)", "TModuleResourceServer.GetAllInstrumentStates(30)",
                  "TModuleDetection.Init(30)", "TModuleResourceServer.GetAllInstrumentStates(30)"));
  EXPECT_THAT(F.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue2=Read", "notify OutputValue2=Saved",
                          "notify OutputValue2=Loaded"));
  EXPECT_EQ(F.H.Log.Lines("object").size(), 2u);
  EXPECT_EQ(F.Check->Filters()->GetExFilter(3).WaveLength, 403);
}

TEST(ExchangeReferenceChannel, AnInstrumentThatCannotTellItsSerialSavesUnderDefault) {
  TPanelFixture F(2, {"6", "5"});
  F.H.Link.Raise("TModuleDetection.Init");
  F.Check->Execute();
  EXPECT_TRUE(F.Folder.Exists("ReferenceChannelEEPROM_Instr_default.xml"));
  EXPECT_THAT(F.H.Log.Lines("notify").back(), "notify OutputValue2=Saved");
}

TEST(ExchangeReferenceChannel, AnInstrumentWithAnEmptySerialSavesUnderDefault) {
  TPanelFixture F(2, {"6", "5", "9"});
  F.H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", SerialReply(""));
  F.Check->Execute();
  EXPECT_THAT(F.Folder.Names(),
              ElementsAre(TemplateFileName, "ReferenceChannelEEPROM_Instr_default.xml"));
  EXPECT_EQ(F.Folder.Read(TemplateFileName), ShuffledTemplate) << "the template is never written";
  EXPECT_TRUE(F.H.Log.Lines("message").empty());
}

// Saves that meet a filter element whose "position" is no integer, then a save
// of the engineer's edit once the file was put right.
TEST(ExchangeReferenceChannel, ASaveThatMeetsABadAttributeIsReportedAndThePanelGoesOn) {
  TPanelFixture F(2, {"6", "5", "5"});
  std::string Bad = ShuffledTemplate;
  Bad.replace(Bad.find("position=\"1\""), 12, "position=\"one\"");
  F.Folder.Write(TemplateFileName, Bad);
  F.Check->XmlFiltersDoc().LoadDefaultXmlFile();
  F.Check->Execute();
  const std::string Message =
      "640002002 Unable to create file ReferenceChannelEEPROM_Instr_12345.xml";
  EXPECT_THAT(F.H.Log.Lines("message"), ElementsAre(HasSubstr(Message), HasSubstr(Message)));
  EXPECT_THAT(F.H.Log.Lines("trace 100"),
              ElementsAre(HasSubstr("Not saved: attribute \"position\" is not an integer"),
                          HasSubstr("Not saved")));
  // A save that failed never reads "Saved".
  EXPECT_THAT(F.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue2=Read", "notify OutputValue2=Not saved",
                          "notify OutputValue2=Not saved"));
  EXPECT_THAT(F.Folder.Names(), ElementsAre(TemplateFileName));

  F.Check->Filters()->GetExFilter(3).WaveLength = 575;
  F.Folder.Write(TemplateFileName, ShuffledTemplate);
  F.Check->XmlFiltersDoc().LoadDefaultXmlFile();
  F.Check->Save();
  EXPECT_THAT(F.Folder.Read("ReferenceChannelEEPROM_Instr_12345.xml"),
              HasSubstr("waveLength=\"575\""));
}

TEST(ExchangeReferenceChannel, APathSteeringSerialIsRefusedButTheActionGoesOn) {
  TPanelFixture F(2, {"6", "5", "9"});
  F.H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", SerialReply("../../etc/x"));
  F.Check->Execute();
  EXPECT_THAT(F.Folder.Names(), ElementsAre(TemplateFileName));
  EXPECT_THAT(F.H.Log.Lines("message"),
              ElementsAre(HasSubstr("640002002 Unable to create file "
                                    "ReferenceChannelEEPROM_Instr_../../etc/x.xml"),
                          HasSubstr("640002004 Unable to load file")));
  EXPECT_THAT(F.H.Log.Lines("trace 100"),
              ElementsAre("trace 100 Not saved: the serial number cannot name a file"));
  EXPECT_THAT(F.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue2=Read", "notify OutputValue2=Not saved",
                          "notify OutputValue2=Loaded"));
}

TEST(ExchangeReferenceChannel, LoadWithoutAnInstrumentFileFillsTheSetFromTheTemplate) {
  TPanelFixture F;
  TOrbFilters S;
  TOrbExFilter E;
  E.Position = 1;
  S.SetExFilter(0, E);
  F.Check->SetFilters(&S);
  F.Check->Load();
  EXPECT_EQ(S.GetExFilter(0).WaveLength, 470);
  EXPECT_EQ(S.CoverMarkerEmPosition, 4);
  EXPECT_TRUE(F.H.Log.Lines("message").empty());
}

TEST(ExchangeReferenceChannel, EditUnlocksTheTableAndOtherSelectionsDoNothing) {
  TPanelFixture F(2, {"7", "4", "10"});
  F.Check->Execute();
  EXPECT_THAT(F.H.Log.Lines("notify"),
              ElementsAre("notify OutputValue1=bool:false", "notify OutputValue2=Editable"));
  EXPECT_TRUE(F.H.Link.Calls().empty());
}

TEST(ExchangeReferenceChannel, WithoutAFilterSetSaveLoadAndWriteDoNothing) {
  TPanelFixture F(2, {"5", "9", "8"});
  F.Check->Execute();
  EXPECT_TRUE(F.H.Link.Calls().empty());
  EXPECT_TRUE(F.H.Log.Lines("notify").empty());
}

TEST(ExchangeReferenceChannel, AResponseReferringToAFilterSetHandsItIn) {
  TPanelFixture F(2, {"6", "5"});
  TOrbFilters Edited = *FiltersFromResponse([] {
    TResponseObject R;
    R.Assign("GetFilters", FilterSetReply(2));
    return R;
  }());
  Edited.GetExFilter(3).WaveLength = 575;
  TResponseObject Reference;
  Reference.ReferTo(Edited);
  F.Check->SetResponseObject(&Reference);
  EXPECT_EQ(F.Check->Filters(), &Edited);
  F.Check->Execute();
  EXPECT_EQ(F.Check->Filters(), &Edited) << "a read does not replace the handed-in set";
  EXPECT_THAT(F.Folder.Read("ReferenceChannelEEPROM_Instr_12345.xml"),
              HasSubstr("waveLength=\"575\""));
}

TEST(ExchangeReferenceChannel, APlainResponseLeavesTheFilterSetAsItIs) {
  TPanelFixture F;
  TOrbFilters S;
  F.Check->SetFilters(&S);
  TResponseObject Plain;
  F.Check->SetResponseObject(&Plain);
  EXPECT_EQ(F.Check->Filters(), &S);
}

}  // namespace
}  // namespace solvane::test
