#include "checks/thermal/BlockThermoCyclerDefinitions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/Registry.h"

namespace solvane::test {
namespace {

std::vector<std::string> SplitCrLf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t From = 0;
  for (std::size_t At = Text.find("\r\n"); At != std::string::npos; At = Text.find("\r\n", From)) {
    Lines.push_back(Text.substr(From, At - From));
    From = At + 2;
  }
  Lines.push_back(Text.substr(From));
  return Lines;
}

TEST(BlockThermoCyclerDefinitions, DumpBeforeInitSaysNotLoaded) {
  TCyclerCoverTTParameters P;
  EXPECT_FALSE(P.Loaded);
  EXPECT_EQ(P.Dump(), "Parameters not loaded");
  EXPECT_EQ(P.MinTemperatures->BlockTemp, 0);
  EXPECT_EQ(P.MaxTemperatures->HeatsinkPCBTemp, 0);
}

TEST(BlockThermoCyclerDefinitions, DumpAfterInitIsTheWholeSetByteForByte) {
  TCyclerCoverTTParameters P;
  P.InstrumentType = "1536";  // overwritten by Init
  ASSERT_TRUE(P.Init());
  EXPECT_TRUE(P.Loaded);
  EXPECT_EQ(P.InstrumentType, "96");

  const std::string Expected =
      "\r\n"
      " Blocktemp:Min=1000,Max=10000\r\n"
      " \xC3\x9C"
      "berwachungstemp1:Min=1000,Max=10000\r\n"
      " \xC3\x9C"
      "berwachungstemp2:Min=1000,Max=10000\r\n"
      " Deckeltemp:Min=1000,Max=11000\r\n"
      " K\xC3\xBChlk\xC3\xB6rpertemp1:Min=1000,Max=10000\r\n"
      " K\xC3\xBChlk\xC3\xB6rpertemp2:Min=1000,Max=10000\r\n"
      " K\xC3\xBChlk\xC3\xB6rpertempEloRack:Min=1000,Max=10000\r\n"
      " Ger\xC3\xA4tetyp: 96\r\n"
      " Blocktyp  96:  BT96TC5\r\n"
      " Deckeltyp 96:  CT96\r\n"
      " Blocktyp  384: BT384TC5\r\n"
      " Deckeltyp 384: CT384\r\n"
      " Deckel Rampe:    300\r\n"
      " Deckel Zeit:     60\r\n"
      " Deckel TempDiff: 1800\r\n"
      " Deckel TempTol.: 200\r\n"
      " Block Rampe 384: 4800\r\n"
      " Block Rampe 96: 4400\r\n"
      " Block Zeit:      10\r\n"
      " Block TempDiff:  2500\r\n"
      " Block TempTol.:  300";
  EXPECT_EQ(P.Dump(), Expected);
  EXPECT_EQ(SplitCrLf(P.Dump()).size(), 22u);
}

TEST(BlockThermoCyclerDefinitions, InitSetsTheBlockProgrammeValues) {
  TCyclerCoverTTParameters P;
  P.Init();
  EXPECT_EQ(P.BlockStartTemp, 4200);
  EXPECT_EQ(P.BlockTopTemp, 9500);
  EXPECT_EQ(P.BlockCoolRamp384, 2000);
  EXPECT_EQ(P.BlockCoolRamp96, 1500);
  EXPECT_EQ(P.BlockRampOption, 0);
  EXPECT_EQ(P.MaxTemperatures->CoverTemp, 11000);
  EXPECT_EQ(P.MaxTemperatures->MonitorTemp2, 10000);
}

TEST(BlockThermoCyclerDefinitions, ResultsAndTemperaturesStartEmpty) {
  TCyclerCoverTTResults R;
  EXPECT_EQ(R.Dump(), "CouldConnect=0");
  EXPECT_TRUE(R.WriteToDB());
  R.CouldConnect = true;
  EXPECT_EQ(R.Dump(), "CouldConnect=1");

  const TCyclerCoverTTTemperatures T;
  for (const auto Sensor : TCyclerCoverTTTemperatures::Sensors) {
    EXPECT_EQ(T.*Sensor, 0);
  }
}

TEST(BlockThermoCyclerDefinitions, TheModuleMakesTheSupportingClassesByName) {
  const auto& Registry = TCheckRegistry::Module();
  for (const char* Name : {"Blockthermocyclerdefinitions.TCyclerCoverTTParameters",
                           "Blockthermocyclerdefinitions.TCyclerCoverTTResults",
                           "Blockthermocyclerdefinitions.TCyclerCoverTTTemperatures"}) {
    const auto Object = Registry.CreateObject(Name);
    ASSERT_NE(Object, nullptr) << Name;
    EXPECT_EQ("Blockthermocyclerdefinitions." + Object->ClassName(), Name);
  }
  EXPECT_THROW(Registry.CreateObject("Checkblockthermocycler.TCheckBlockThermoCycler"),
               std::invalid_argument);
}

}  // namespace
}  // namespace solvane::test
