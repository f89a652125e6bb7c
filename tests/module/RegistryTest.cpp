#include "module/Registry.h"
#include "platform/instrument/Replies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "module/ModuleApi.h"
#include "module/Package.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

TEST(Registry, QualifiedNamesLowerAllButTheFirstLetterOfTheUnit) {
  const TClassEntry Entry{"CheckPowerSupply", "TCheckPowerSupply", nullptr, nullptr};
  EXPECT_EQ(Entry.QualifiedName(), "Checkpowersupply.TCheckPowerSupply");
}

TEST(Registry, EveryRegisteredCheckIsCreatedWithItsNumberAndDestroyed) {
  TCheckHarness H;
  // The filter wavelength check asks for the filter set when it is created.
  TFiltersReply Filters;
  Filters.FilterSet = "VT730 II";
  H.Link.Reply("TModuleResourceServer.GetFilters", ToLinkReply(Filters));
  for (const auto& E : TCheckRegistry::Module().Classes()) {
    if (!E.IsCheck()) {
      EXPECT_NE(TCheckRegistry::Module().CreateObject(E.QualifiedName()), nullptr);
      continue;
    }
    auto Check = TCheckRegistry::Module().CreateCheck(E.QualifiedName(), 4711, H.Context);
    ASSERT_NE(Check, nullptr) << E.QualifiedName();
    EXPECT_EQ(Check->Number(), 4711);
    EXPECT_EQ(Check->ClassName(), E.ClassName);
  }
}

TEST(Registry, ListsTheBuiltChecks) {
  std::vector<std::string> Names;
  for (const auto& E : TCheckRegistry::Module().Classes()) {
    Names.push_back(E.QualifiedName());
  }
  EXPECT_THAT(Names, Contains("Checkpowersupply.TCheckPowerSupply"));
  EXPECT_THAT(Names, Contains("Readbiasvalue.TReadBiasValue"));
}

TEST(Registry, UnknownNamesAreRefusedWithNearNamesToSuggest) {
  TCheckHarness H;
  EXPECT_THROW(
      TCheckRegistry::Module().CreateCheck("Checkpowersuply.TCheckPowerSupply", 1, H.Context),
      std::invalid_argument);
  EXPECT_THAT(TCheckRegistry::Module().Suggest("Checkpowersuply.TCheckPowerSupply"),
              Contains("Checkpowersupply.TCheckPowerSupply"));
  EXPECT_THAT(TCheckRegistry::Module().Suggest("TReadBiasValue"),
              Contains("Readbiasvalue.TReadBiasValue"));
  EXPECT_TRUE(TCheckRegistry::Module().Suggest("Zzzzzzzzzzzzzzzzzzzzzzzzzz").empty());
}

nlohmann::json ShippedData(const std::string& File) {
  std::ifstream In(std::string(SOLVANE_SOURCE_DIR) + "/data/" + File);
  return nlohmann::json::parse(In);
}

// A check the host cannot name, number or guide is not usable: every registered
// check has its catalogue entry and its instruction texts.
TEST(Registry, EveryRegisteredCheckHasACatalogueEntryAndInstructionTexts) {
  const nlohmann::json Catalogue = ShippedData("catalogue.json");
  const nlohmann::json Instructions = ShippedData("instructions.json");
  for (const auto& E : TCheckRegistry::Module().Classes()) {
    if (!E.IsCheck()) {
      continue;
    }
    const auto& Checks = Catalogue.at("checks");
    const auto Entry = std::find_if(Checks.begin(), Checks.end(), [&](const nlohmann::json& C) {
      return C.at("class") == E.QualifiedName();
    });
    ASSERT_NE(Entry, Checks.end()) << E.QualifiedName() << " has no catalogue entry";
    EXPECT_FALSE(Entry->at("title").get<std::string>().empty()) << E.QualifiedName();
    const std::string Number = std::to_string(Entry->at("number").get<int>());
    EXPECT_TRUE(Instructions.contains(Number))
        << E.QualifiedName() << " (" << Number << ") has no instruction texts";
  }
}

TEST(Package, TheUnitsAreTheRegisteredUnitsBetweenTheRequiredModuleAndTheModuleUnit) {
  std::vector<std::string> Expected = {"Kerrow"};
  for (const auto& E : TCheckRegistry::Module().Classes()) {
    if (Expected.back() != E.Unit) {
      Expected.push_back(E.Unit);
    }
  }
  Expected.push_back("Solvane");
  EXPECT_EQ(PackageUnits(), Expected);
}

TEST(Package, InitialisationCountersRunDownAndBackInOrder) {
  const SolvanePackageInfoTable& Table = PackageInfoTable();
  ASSERT_GE(Table.UnitCount, 3);
  EXPECT_STREQ(Table.Units[0].Unit, "Kerrow");
  EXPECT_STREQ(Table.Units[Table.UnitCount - 1].Unit, "Solvane");
  const int Before = UnitInitCounter("CheckPowerSupply");
  for (int I = 0; I < Table.UnitCount; ++I) {
    Table.Units[I].Initialization();
  }
  EXPECT_EQ(UnitInitCounter("CheckPowerSupply"), Before - 1);
  for (int I = Table.UnitCount - 1; I >= 0; --I) {
    Table.Units[I].Finalization();
  }
  EXPECT_EQ(UnitInitCounter("CheckPowerSupply"), Before);
}

TEST(Package, ModuleIdentity) {
  const SolvaneModuleIdentity& Id = ModuleIdentity();
  EXPECT_STREQ(Id.Name, "Solvane");
  EXPECT_STREQ(Id.Description, "Diagnostic Checks");
  EXPECT_STREQ(Id.FileVersion, "1.5.0.801");
  EXPECT_STREQ(Id.ProductVersion, "1.5.0.0801");
}

}  // namespace
}  // namespace solvane::test
