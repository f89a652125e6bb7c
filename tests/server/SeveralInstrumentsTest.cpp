// One station for two instruments, each a simulator in process with a station
// of its own behind one server: each is asked by its name, runs its own checks
// and visits at the same time as the other, and keeps its records apart.

#include <gmock/gmock.h>

#include "StationFixture.h"
#include "server/StationSet.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

const std::vector<std::string> Names = {"left", "right"};

TEST(InstrumentOption, NamesEachInstrumentAndShowsItsAddressWithoutCredentials) {
  const struct {
    std::string Given;
    std::string Name;
    std::string Url;
    std::string Where;
  } Cases[] = {
      {"bay-1=grpc://10.0.0.7:50051", "bay-1", "grpc://10.0.0.7:50051", "grpc://10.0.0.7:50051"},
      {"grpc://127.0.0.1:40671", "127.0.0.1-40671", "grpc://127.0.0.1:40671",
       "grpc://127.0.0.1:40671"},
      {"grpc://[::1]:40671", "---1--40671", "grpc://[::1]:40671", "grpc://[::1]:40671"},
      {"grpc://host:1/x?a=b", "host-1-x-a-b", "grpc://host:1/x?a=b", "grpc://host:1/x?a=b"},
      {"lab.2=grpc://user:secret@host:1", "lab.2", "grpc://user:secret@host:1", "grpc://host:1"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Given);
    const auto Given = server::ParseInstrumentOption(Case.Given);
    EXPECT_EQ(Given.Name, Case.Name);
    EXPECT_EQ(Given.Url, Case.Url);
    EXPECT_EQ(server::PlaceOf(Given.Url), Case.Where);
    EXPECT_EQ(server::InstrumentNameProblem(Given.Name), "");
  }
  EXPECT_THAT(server::NamesProblem({"a", "b", "a"}), HasSubstr("two instruments are named a"));
  EXPECT_EQ(server::NamesProblem({"a", "b"}), "");
}

// `--instrument-token NAME=FILE`: the file may hold any character after the
// first '=', the name follows the instruments' name rules and names one of them, once.
TEST(InstrumentToken, NamesAnInstrumentsOwnTokenFileAndRefusesWhatIsNone) {
  const struct {
    std::string Given;
    std::string Name;
    std::string File;
  } Taken[] = {
      {"bay-1=/etc/solvane/bay-1.token", "bay-1", "/etc/solvane/bay-1.token"},
      {"lab.2=tokens/a=b", "lab.2", "tokens/a=b"},
      {"127.0.0.1-40671= spaced", "127.0.0.1-40671", " spaced"},
  };
  for (const auto& Case : Taken) {
    SCOPED_TRACE(Case.Given);
    const auto Given = server::ParseInstrumentToken(Case.Given);
    EXPECT_EQ(Given.Name, Case.Name);
    EXPECT_EQ(Given.File, Case.File);
    EXPECT_EQ(server::InstrumentTokenProblem(Case.Given), "");
  }
  const struct {
    std::string Given;
    const char* Says;
  } Refused[] = {
      {"bay-1", "NAME=FILE, not \"bay-1\""},
      {"/etc/solvane/token", "NAME=FILE"},
      {"bay-1=", "the access token of the instrument bay-1 names no file"},
      {"=/tmp/token", "not \"\""},
      {"bay 1=/tmp/token", "not \"bay 1\""},
      {std::string(33, 'a') + "=/tmp/token", "1 to 32 letters"},
  };
  for (const auto& Case : Refused) {
    SCOPED_TRACE(Case.Given);
    EXPECT_THAT(server::InstrumentTokenProblem(Case.Given), HasSubstr(Case.Says));
    EXPECT_THROW(server::ParseInstrumentToken(Case.Given), engine::EHostError);
  }
}

TEST(InstrumentToken, EachNamesAnInstrumentOfTheStationOnce) {
  const std::vector<std::string> Station = {"left", "right"};
  const struct {
    std::vector<server::TInstrumentToken> Tokens;
    std::vector<std::string> Names;
    std::string Says;  // empty: taken
  } Cases[] = {
      {{}, Station, ""},
      {{{"right", "r"}}, Station, ""},
      {{{"left", "l"}, {"right", "r"}}, Station, ""},
      {{{"middle", "m"}},
       Station,
       "--instrument-token names middle, which no --instrument names "
       "(they are left, right)"},
      {{{"left", "l"}}, {}, "(there are none)"},
      {{{"right", "r"}, {"left", "l"}, {"right", "r2"}},
       Station,
       "the access token of the instrument right is given twice"},
  };
  for (const auto& Case : Cases) {
    const std::string Problem = server::TokensProblem(Case.Tokens, Case.Names);
    if (Case.Says.empty()) {
      EXPECT_EQ(Problem, "") << Case.Tokens.size() << " token files";
    } else {
      EXPECT_THAT(Problem, HasSubstr(Case.Says));
    }
  }
}

class SeveralInstruments : public StationServer {
 protected:
  void StartBoth(std::chrono::milliseconds Grace = std::chrono::seconds(30)) {
    FreshOut();
    std::vector<server::TNamedStation> Named;
    for (const auto& Name : Names) {
      auto Options = StationOptions(Out / Name, Grace);
      Options.Instrument = Name;
      Owned.push_back(std::make_unique<TStation>(*Module, *Catalogue, std::move(Options)));
      Named.push_back({Name, "simulator of " + Name, Owned.back().get()});
    }
    Token = server::NewToken();
    Listen(std::make_unique<TStationServer>(server::TStationSet(std::move(Named)), Token));
  }

  std::unique_ptr<TStationPage> PageOn(const std::string& Id, const std::string& Instrument) {
    return std::make_unique<TStationPage>(Port, Token, Id, Instrument);
  }

  httplib::Headers Browser() const {
    return {{"Cookie", server::TokenCookie(Port) + "=" + Token},
            {"Origin", "http://127.0.0.1:" + std::to_string(Port)}};
  }

  // Each instrument's entry of the list, by its name, as a tool (or the page Page) reads it.
  std::map<std::string, json> Instruments(const std::string& Page = "") {
    auto Headers = Browser();
    if (!Page.empty()) {
      Headers.emplace("X-Solvane-Page", Page);
    }
    const auto Answer = Raw("GET", "/api/instruments", Headers);
    std::map<std::string, json> ByName;
    if (Answer && Answer->status == 200) {
      const json List = json::parse(Answer->body);
      for (const json& I : List["instruments"]) {
        ByName[I["name"].get<std::string>()] = I;
      }
    }
    return ByName;
  }

  std::vector<std::unique_ptr<TStation>> Owned;  // outlive the server, which TearDown ends
};

TEST_F(SeveralInstruments, EachRouteAnswersForTheInstrumentItNamesAndAnUnknownOneIsNotFound) {
  StartBoth();
  auto Listed = Instruments();
  ASSERT_EQ(Listed.size(), 2u);
  EXPECT_EQ(Listed["left"]["where"], "simulator of left");
  EXPECT_EQ(Listed["right"]["state"], "idle");
  EXPECT_TRUE(Listed["right"]["title"].is_null());

  for (const std::string Path : {"/api/state", "/api/catalogue", "/api/events",
                                 "/files/run-001/report.html", "/history/x"}) {
    const auto Answer = Raw("GET", Path + "?instrument=middle", Browser());
    ASSERT_TRUE(Answer) << Path;
    EXPECT_EQ(Answer->status, 404) << Path;
    EXPECT_THAT(Answer->body, HasSubstr("no instrument named \\\"middle\\\"")) << Path;
  }
  const auto Posted = Raw("POST", "/api/run?instrument=middle", Browser(), R"({"check":1103})");
  ASSERT_TRUE(Posted);
  EXPECT_EQ(Posted->status, 404);
  EXPECT_EQ(Instruments()["left"]["state"], "idle") << "no run started on another instrument";

  // A request that names none is about the first instrument, as on a station of one.
  auto Left = PageOn("l", "left");
  auto Plain = PageOn("p", "");
  Left->Open();
  ASSERT_EQ(Left->Post("/api/run", {{"check", 1101}}).Status, 202);
  ASSERT_FALSE(Left->WaitForStation([](const json& S) { return RunIsOver(S); }).is_null());
  EXPECT_EQ(Plain->State()["run"]["id"], 1);
  EXPECT_TRUE(PageOn("r", "right")->State()["run"].is_null());
}

TEST_F(SeveralInstruments, TwoChecksRunAtOnceEachDrivenByItsOwnPageWithRecordsApart) {
  StartBoth();
  auto Left = PageOn("left-page", "left");
  auto Right = PageOn("right-page", "right");
  Left->Open();
  Right->Open();
  ASSERT_EQ(Left->Post("/api/run", {{"check", 1103}}).Status, 202);
  ASSERT_FALSE(
      Left->WaitForStation([](const json& S) { return StationAsks(S, "selection"); }).is_null());
  ASSERT_EQ(Right->Post("/api/run", {{"check", 1103}}).Status, 202)
      << "a run on one instrument does not keep the other from starting one";
  const json Asking =
      Right->WaitForStation([](const json& S) { return StationAsks(S, "selection"); });
  ASSERT_FALSE(Asking.is_null());
  EXPECT_THAT(Asking["run"]["record"].get<std::string>(), HasSubstr("?instrument=right"));

  auto Listed = Instruments();
  for (const auto& Name : Names) {
    EXPECT_EQ(Listed[Name]["state"], "running") << Name;
    EXPECT_EQ(Listed[Name]["kind"], "check") << Name;
    EXPECT_EQ(Listed[Name]["driven"], true) << Name;
  }
  EXPECT_EQ(Left->Post("/api/input?instrument=right", {{"input", "end"}}).Status, 409)
      << "a page drives its own instrument; it only watches the other";

  for (auto* Page : {Left.get(), Right.get()}) {
    ASSERT_EQ(Page->Input("end").Status, 200);
    ASSERT_FALSE(
        Page->WaitForStation([](const json& S) { return StationAsks(S, "judgement"); }).is_null());
  }
  ASSERT_EQ(Left->Input("judge:yes").Status, 200);
  const json LeftOver = Left->WaitForStation([](const json& S) { return RunIsOver(S); });
  ASSERT_FALSE(LeftOver.is_null());
  Listed = Instruments();
  EXPECT_EQ(Listed["left"]["state"], "idle");
  EXPECT_EQ(Listed["left"]["outcome"], "PASSED");
  EXPECT_EQ(Listed["right"]["state"], "running") << "the other run goes on";
  ASSERT_EQ(Right->Input("judge:no").Status, 200);
  ASSERT_FALSE(Right->WaitForStation([](const json& S) { return RunIsOver(S); }).is_null());
  EXPECT_EQ(Instruments()["right"]["outcome"], "FAILED");

  // Each instrument's records lie in its own folder and are read by its name only.
  const std::string Report = LeftOver["run"]["report"];
  EXPECT_EQ(Report, "/files/run-001/report.html?instrument=left");
  EXPECT_TRUE(fs::exists(Out / "left/run-001/report.html"));
  EXPECT_TRUE(fs::exists(Out / "right/run-001/report.html"));
  const auto Read = Raw("GET", Report, Browser());
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read->status, 200);
  EXPECT_EQ(
      Raw("GET", "/files/..%2Fright%2Frun-001/report.html?instrument=left", Browser())->status,
      404);
}

// The page shows another instrument now, and reads the list of instruments as
// it does: the run it left goes on past its grace while the page reads the list,
// and is ended for the engineer's absence once it stops.
TEST_F(SeveralInstruments, APageThatReadsTheListWatchesTheRunsItDoesNotShow) {
  StartBoth(std::chrono::milliseconds(300));
  auto Left = PageOn("engineer", "left");
  Left->Open();
  ASSERT_EQ(Left->Post("/api/run", {{"check", 1103}}).Status, 202);
  ASSERT_FALSE(
      Left->WaitForStation([](const json& S) { return StationAsks(S, "selection"); }).is_null());
  Left->Close();
  const auto ReadUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < ReadUntil) {
    ASSERT_EQ(Instruments("engineer")["left"]["state"], "running");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  json Now;
  const auto GiveUp = std::chrono::steady_clock::now() + Patience;
  while (!RunIsOver(Now = Left->State()) && std::chrono::steady_clock::now() < GiveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(RunIsOver(Now)) << Now.dump();
  EXPECT_EQ(Now["run"]["reason"], server::AbsentReason);
}

TEST_F(SeveralInstruments, TwoVisitsAtOnceAreBothKeptInOneHistory) {
  HistoryFile = "history.db";
  StartBoth();
  auto Left = PageOn("left-page", "left");
  auto Right = PageOn("right-page", "right");
  for (auto* Page : {Left.get(), Right.get()}) {
    Page->Open();
    ASSERT_EQ(Page->Post("/api/visit", {{"plan", "healthy-visit.json"}}).Status, 202);
  }
  for (std::size_t I = 0; I < Names.size(); ++I) {
    auto& Page = I == 0 ? *Left : *Right;
    const json Over = Page.WaitForStation(
        [](const json& S) { return RunIsOver(S) && HistorySaid(S["run"]["history"]); });
    ASSERT_FALSE(Over.is_null());
    EXPECT_EQ(Over["run"]["outcome"], "PASSED");
    const json& Kept = Over["run"]["history"];
    EXPECT_EQ(Kept["kept"], true) << Kept.dump();
    EXPECT_THAT(Kept["address"].get<std::string>(), HasSubstr("?instrument=" + Names[I]))
        << "the history page counts this instrument's visits kept";
  }
  EXPECT_EQ(Instruments()["right"]["title"], "healthy-visit.json");
}

}  // namespace
}  // namespace solvane::test
