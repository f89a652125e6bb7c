#include "tests/history/StoreFixture.h"

#include "history/testing/PrivateCluster.h"

#include <memory>
#include <optional>
#include <sstream>

namespace solvane::test {

using namespace history;

namespace {

// The private server, started by the first case that needs it and stopped when
// the test program ends.
class TClusterEnvironment : public ::testing::Environment {
 public:
  // The server, or a failed test that says why there is none.
  TPrivateCluster* Cluster() {
    if (!Tried) {
      Tried = true;
      try {
        Server = std::make_unique<TPrivateCluster>();
      } catch (const std::exception& Error) {
        Why = Error.what();
      }
    }
    if (!Server) {
      ADD_FAILURE() << Why;
    }
    return Server.get();
  }
  void TearDown() override { Server.reset(); }

 private:
  bool Tried = false;
  std::string Why;
  std::unique_ptr<TPrivateCluster> Server;
};

// gtest owns its environments.
TClusterEnvironment* const Environment = static_cast<TClusterEnvironment*>(
    ::testing::AddGlobalTestEnvironment(std::make_unique<TClusterEnvironment>().release()));

std::string Optional(const std::optional<double>& Value) {
  if (!Value) {
    return "none";
  }
  std::ostringstream Text;
  Text.precision(17);
  Text << *Value;
  return Text.str();
}

std::string Optional(const std::optional<int>& Value) {
  return Value ? std::to_string(*Value) : "none";
}

}  // namespace

std::string EngineName(const ::testing::TestParamInfo<TStoreEngine>& Info) {
  return Info.param == TStoreEngine::SQLite ? "SQLite" : "PostgreSQL";
}

void PrintTo(TStoreEngine Engine, std::ostream* Out) {
  *Out << EngineName({Engine, 0});
}

TScratchFolder::TScratchFolder() {
  std::string Template = (std::filesystem::temp_directory_path() / "solvane-history-XXXXXX");
  if (!mkdtemp(Template.data())) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  Folder = Template;
}

TScratchFolder::~TScratchFolder() {
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
}

std::string NewPostgresDatabase() {
  TPrivateCluster* Server = Environment->Cluster();
  return Server ? Server->NewDatabase() : "";
}

std::string NewStore(TStoreEngine Engine, const TScratchFolder& Scratch, const std::string& Name) {
  return Engine == TStoreEngine::SQLite ? (Scratch.Path() / Name).string() : NewPostgresDatabase();
}

void StoreTest::SetUp() {
  Location = NewStore(GetParam(), Scratch, "history.db");
  ASSERT_FALSE(Location.empty());
}

std::string SyncEnginesName(const ::testing::TestParamInfo<TSyncEngines>& Info) {
  return EngineName({Info.param.Here, 0}) + "With" + EngineName({Info.param.There, 0});
}

void PrintTo(TSyncEngines Engines, std::ostream* Out) {
  *Out << SyncEnginesName({Engines, 0});
}

::testing::internal::ParamGenerator<TSyncEngines> EveryPairOfEngines() {
  return ::testing::Values(TSyncEngines{TStoreEngine::SQLite, TStoreEngine::PostgreSQL},
                           TSyncEngines{TStoreEngine::PostgreSQL, TStoreEngine::SQLite},
                           TSyncEngines{TStoreEngine::SQLite, TStoreEngine::SQLite});
}

void SyncTest::SetUp() {
  Here = NewStore(GetParam().Here, Scratch, "here.db");
  There = NewStore(GetParam().There, Scratch, "there.db");
  ASSERT_FALSE(Here.empty());
  ASSERT_FALSE(There.empty());
}

TVisitEntry SampleVisit(const std::string& Serial, const std::string& Date, double Intensity,
                        double ResponseMs) {
  TVisitEntry Visit{Serial + "|" + Date + "|yearly.json",
                    Serial,
                    "4.2.1",
                    "96-well",
                    Date,
                    "A. Engineer",
                    "Lab of Somewhere",
                    "Building 2",
                    "yearly.json",
                    "FAILED",
                    1,
                    "/visits/" + Serial + "/" + Date,
                    {}};
  Visit.Checks.push_back(
      {1, "Checklamp.TCheckLamp", 2301, "2.3.1 Check Lamp", "PASSED", false, "", 0, "", {}});
  Visit.Checks.back().Figures = {
      {"Lamp intensity", std::to_string(Intensity), Intensity, "counts", 1000.0, std::nullopt},
      {"Lamp on", "yes", std::nullopt, "", std::nullopt, std::nullopt}};
  Visit.Checks.push_back({2,
                          "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
                          2305,
                          "2.3.5 Filter Wheel Response Time",
                          "FAILED",
                          false,
                          "",
                          1,
                          "The response time is too long",
                          {}});
  Visit.Checks.back().Figures = {{"Response time", std::to_string(ResponseMs), ResponseMs, "ms",
                                  0.0, 250.0, ResponseMs > 250.0}};
  return Visit;
}

std::string Describe(const TVisitEntry& V) {
  std::ostringstream Text;
  Text << "key " << V.Key << "\nserial " << V.Serial << "\nsoftware " << V.SoftwareVersion
       << "\nblock " << V.BlockType << "\ndate " << V.Date << "\nengineer " << V.Engineer
       << "\ncustomer " << V.Customer << "\nsite " << V.Site << "\nplan " << V.Plan << "\noutcome "
       << V.Outcome << "\nexit " << Optional(V.Exit) << "\nfolder " << V.Folder << "\n";
  for (const TCheckEntry& C : V.Checks) {
    Text << "check " << C.N << " " << C.ClassName << " " << C.Number << " " << C.Title << " "
         << C.Outcome << " by engineer " << C.ByEngineer << " judged by " << C.JudgedBy << " exit "
         << Optional(C.Exit) << " reason " << C.Reason << "\n";
    for (const TFigureEntry& F : C.Figures) {
      Text << "  figure " << F.Name << " text " << F.Text << " value " << Optional(F.Value)
           << " unit " << F.Unit << " low " << Optional(F.Low) << " high " << Optional(F.High)
           << " failed " << F.Failed << " ends allowed " << F.LowInclusive << F.HighInclusive
           << "\n";
    }
  }
  return Text.str();
}

}  // namespace solvane::test
