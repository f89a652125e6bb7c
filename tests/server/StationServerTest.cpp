// The station in process, on a free port, driven as its pages drive it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "StationClient.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "server/Station.h"
#include "server/StationServer.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::TStation;
using server::TStationServer;
using ::testing::Contains;

const fs::path SourceDir = SOLVANE_SOURCE_DIR;
const std::string CoverHeater = "Checkcoverheater.TCheckCoverHeater";

class StationServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As `solvane serve`'s signal guard does: a page that went away is no signal.
    std::signal(SIGPIPE, SIG_IGN);
    Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
    Catalogue = engine::TCatalogue::LoadFile(SourceDir / "data/catalogue.json");
  }
  static void TearDownTestSuite() {
    Catalogue.reset();
    Module.reset();
  }

  void Start(std::chrono::milliseconds Grace = std::chrono::seconds(30)) {
    Out = fs::temp_directory_path() /
          ("solvane-station-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Out);
    engine::TBenchOptions Bench;
    Bench.DataDir = SourceDir / "data";
    Bench.TimeScale = engine::TTimeScale::Parse("max");
    Station =
        std::make_unique<TStation>(*Module, *Catalogue, server::TStationOptions{Bench, Out, Grace});
    Token = server::NewToken();
    Server = std::make_unique<TStationServer>(*Station, Token);
    Port = Server->Bind("127.0.0.1", 0);
    Serving = std::jthread([this] { Server->Listen(); });
  }

  void TearDown() override {
    if (Server) {
      Server->Stop();
      Serving.join();
    }
    Server.reset();
    Station.reset();
    fs::remove_all(Out);
  }

  std::unique_ptr<TStationPage> Page(const std::string& Id) {
    return std::make_unique<TStationPage>(Port, Token, Id);
  }

  // A request with nothing but what the test gives.
  httplib::Result Raw(const std::string& Method, const std::string& Path,
                      const httplib::Headers& Headers, const std::string& Body = "") {
    httplib::Client Client("127.0.0.1", Port);
    if (Method == "POST") {
      return Client.Post(Path.c_str(), Headers, Body, "application/json");
    }
    return Client.Get(Path.c_str(), Headers);
  }

  // The record's lines as the file has them.
  std::vector<std::string> RecordText(const std::string& Address) {
    std::vector<std::string> Lines;
    std::ifstream In(Out / Address.substr(std::string("/files/").size()));
    for (std::string Line; std::getline(In, Line);) {
      Lines.push_back(Line);
    }
    return Lines;
  }

  std::vector<json> RecordFile(const std::string& Address) {
    std::vector<json> Lines;
    for (const auto& Line : RecordText(Address)) {
      Lines.push_back(json::parse(Line));
    }
    return Lines;
  }

  static inline std::unique_ptr<engine::TLoadedModule> Module;  // for the whole suite
  static inline std::optional<engine::TCatalogue> Catalogue;
  fs::path Out;
  std::unique_ptr<TStation> Station;
  std::unique_ptr<TStationServer> Server;
  std::jthread Serving;
  std::string Token;
  int Port = 0;
};

bool IsOver(const json& Station) {
  return Station["run"].is_object() && Station["run"]["state"] == "over";
}

bool Asks(const json& Station, const std::string& Kind) {
  return Station["prompt"].is_object() && Station["prompt"]["kind"] == Kind;
}

std::vector<std::string> RecordData(const std::vector<TServerEvent>& Events) {
  std::vector<std::string> Out;
  for (const auto& E : Events) {
    if (E.Event == "record") {
      Out.push_back(E.Data);
    }
  }
  return Out;
}

TEST_F(StationServer, EveryRequestNeedsTheTokenTheStationsNameAndChangesComeFromItsPage) {
  Start();
  const std::string Own = "127.0.0.1:" + std::to_string(Port);
  const std::string Cookie = "solvane_token=" + Token;

  const auto NoToken = Raw("GET", "/api/state", {});
  ASSERT_TRUE(NoToken);
  EXPECT_EQ(NoToken->status, 401);
  EXPECT_THAT(NoToken->body, ::testing::HasSubstr("solvane serve"));

  const auto Link = Raw("GET", "/?token=" + Token, {});
  ASSERT_TRUE(Link);
  EXPECT_EQ(Link->status, 303);
  EXPECT_EQ(Link->get_header_value("Location"), "/");
  EXPECT_EQ(Link->get_header_value("Set-Cookie"), Cookie + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(Raw("GET", "/%0d%0aSet-Cookie:%20x=1?token=" + Token, {})->get_header_value("Location"),
            "/")
      << "the link leads only to a plain path of the station";
  const auto PageItself = Raw("GET", "/", {{"Cookie", Cookie}});
  EXPECT_EQ(PageItself->status, 200) << "the cookie opens the page";
  EXPECT_THAT(PageItself->get_header_value("Content-Security-Policy"),
              ::testing::HasSubstr("default-src 'self'"));

  EXPECT_EQ(Raw("GET", "/api/state", {{"Cookie", Cookie}, {"Host", "evil.example:80"}})->status,
            403);
  const std::string Run = json{{"check", CoverHeater}}.dump();
  const auto Foreign =
      Raw("POST", "/api/run", {{"Cookie", Cookie}, {"Origin", "http://evil.example"}}, Run);
  EXPECT_EQ(Foreign->status, 403);
  EXPECT_TRUE(json::parse(Foreign->body).contains("error"));
  EXPECT_EQ(Raw("POST", "/api/run", {{"Cookie", Cookie}}, Run)->status, 403)
      << "neither Origin nor the token header";
  EXPECT_TRUE(Page("p")->State()["run"].is_null()) << "no refused request started a run";

  EXPECT_EQ(Raw("GET", "/files/run-001/../../etc/passwd", {{"Cookie", Cookie}})->status, 404);
  EXPECT_EQ(Raw("GET", "/no/such/thing", {{"Cookie", Cookie}})->status, 404);
  EXPECT_EQ(Raw("POST", "/api/run", {{"Cookie", Cookie}, {"Origin", "http://" + Own}},
                std::string(server::MaxBodyBytes + 1, ' '))
                ->status,
            413);
}

// The cover heater's buttons from the page, then the end: the page sees the
// record exactly as the file has it, the questions as the station object, and
// at the end the outcome and the report.
TEST_F(StationServer, AWholeCheckRunsOnThePagesInputs) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  const auto Started = Engineer->Post("/api/run", {{"check", 1103}});
  ASSERT_EQ(Started.Status, 202) << Started.Body;
  const json Asking = Engineer->WaitForStation([](const json& S) { return Asks(S, "selection"); });
  ASSERT_FALSE(Asking.is_null());
  EXPECT_EQ(Asking["prompt"]["buttons"], json::array({5, 6}));
  EXPECT_TRUE(Asking["driver"]);

  EXPECT_EQ(Engineer->Input("nonsense").Status, 400);
  EXPECT_EQ(Engineer->Input("7").Status, 200);
  const json Noted = Engineer->WaitForStation([](const json& S) {
    return S["note"].get<std::string>().find("does not fit") != std::string::npos;
  });
  EXPECT_FALSE(Noted.is_null()) << "a button the check lacks gets a note, and the check asks on";
  for (const std::string Input : {"6", "wait:20", "5"}) {
    ASSERT_EQ(Engineer->Input(Input).Status, 200);
    ASSERT_TRUE(
        Engineer->WaitForRecord(Input.rfind("wait", 0) == 0 ? "action" : "answer", "token", Input));
  }
  ASSERT_EQ(Engineer->Input("end").Status, 200);
  const json Over = Engineer->WaitForStation(
      [](const json& S) { return IsOver(S) && S["run"]["report"].is_string(); });
  ASSERT_FALSE(Over.is_null());
  EXPECT_EQ(Over["run"]["outcome"], "ENDED");
  EXPECT_EQ(Over["run"]["reason"], "ended by the engineer");
  EXPECT_TRUE(Over["prompt"].is_null());

  const std::string Address = Over["run"]["record"];
  const auto Streamed = RecordData(Engineer->Events());
  EXPECT_EQ(Streamed, RecordText(Address)) << "one event format for the file and the page";
  const auto File = RecordFile(Address);
  std::vector<std::string> Events;
  for (const auto& L : File) {
    Events.push_back(L["event"]);
  }
  EXPECT_EQ(Events.front(), "start");
  EXPECT_THAT(Events, Contains("reset"));
  const auto Report = Raw("GET", Over["run"]["report"], {{"Cookie", "solvane_token=" + Token}});
  EXPECT_EQ(Report->status, 200);
  EXPECT_EQ(Report->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(StationServer, AReconnectGetsTheCurrentStateAndOnlyTheLinesItMissed) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  ASSERT_EQ(Engineer->Post("/api/run", {{"check", CoverHeater}}).Status, 202);
  ASSERT_FALSE(
      Engineer->WaitForStation([](const json& S) { return Asks(S, "selection"); }).is_null());
  const std::uint64_t LastSeen = std::stoull(Engineer->LastId());
  Engineer->Close();  // the network hiccups

  Engineer->Open(/*Resume=*/true);
  ASSERT_TRUE(Engineer->WaitFor([](const auto& Events) { return !Events.empty(); }));
  ASSERT_EQ(Engineer->Input("6").Status, 200);
  ASSERT_TRUE(Engineer->WaitForRecord("answer", "token", "6"));
  const auto After = Engineer->Events();
  ASSERT_FALSE(After.empty());
  EXPECT_EQ(After.front().Event, "station") << "the current state comes first";
  const json Now = After.front().Json();
  EXPECT_EQ(Now["run"]["state"], "running");
  EXPECT_TRUE(Asks(Now, "selection"));
  EXPECT_TRUE(Now["driver"]);
  std::uint64_t Expected = LastSeen + 1;  // every line after the last one seen, none twice
  for (const auto& E : After) {
    if (E.Event == "record") {
      EXPECT_EQ(std::stoull(E.Id), Expected++);
    }
  }
  EXPECT_GT(Expected, LastSeen + 1);

  auto Newcomer = Page("newcomer");  // a page that opens now gets the whole run
  Newcomer->Open();
  ASSERT_TRUE(Newcomer->WaitForRecord("answer", "token", "6"));
  EXPECT_EQ(json::parse(RecordData(Newcomer->Events()).front())["event"], "start");
}

TEST_F(StationServer, TwoPagesSeeOneRunAndOnlyTheDriverDrivesIt) {
  Start();
  auto First = Page("first");
  auto Second = Page("second");
  First->Open();
  ASSERT_FALSE(First->WaitForStation([](const json& S) { return S["driver"] == true; }).is_null());
  Second->Open();
  ASSERT_EQ(Second->Post("/api/run", {{"check", CoverHeater}}).Status, 202)
      << "starting a run makes the starting page the driver";
  ASSERT_FALSE(First
                   ->WaitForStation([](const json& S) {
                     return Asks(S, "selection") && S["driver"] == false && S["driven"] == true;
                   })
                   .is_null());

  const auto Refused = First->Input("6");
  EXPECT_EQ(Refused.Status, 409);
  EXPECT_EQ(Refused.Body["error"], "another page drives this run");
  ASSERT_EQ(Second->Input("6").Status, 200);
  ASSERT_TRUE(First->WaitForRecord("answer", "token", "6")) << "both pages see the same run";

  ASSERT_EQ(First->Post("/api/drive", json::object()).Status, 200);  // take control
  ASSERT_FALSE(
      Second->WaitForStation([](const json& S) { return S["driver"] == false; }).is_null());
  EXPECT_EQ(Second->Input("5").Status, 409);
  ASSERT_EQ(First->Input("5").Status, 200);
  ASSERT_TRUE(Second->WaitForRecord("answer", "token", "5"));
}

// No page watches: after the grace time the check is ended and reset, as on Ctrl-C.
TEST_F(StationServer, ACheckNobodyWatchesIsEndedAfterTheGraceTime) {
  Start(std::chrono::milliseconds(200));
  auto Engineer = Page("engineer");
  ASSERT_EQ(Engineer->Post("/api/run", {{"check", CoverHeater}}).Status, 202);
  json Over;
  server::TStreamCursor Cursor;
  Cursor.LastId = std::numeric_limits<std::uint64_t>::max();  // wake on station changes only
  do {
    Cursor.StationVersion = Station->Hub().StationVersion();
    Over = Engineer->State();
  } while (!IsOver(Over) && Station->Hub().Wait(Cursor, Patience));
  ASSERT_TRUE(IsOver(Over)) << Over;
  EXPECT_EQ(Over["run"]["outcome"], "ENDED");
  EXPECT_EQ(Over["run"]["reason"], server::AbsentReason);
  const auto Lines = RecordFile(Over["run"]["record"]);
  std::vector<std::string> Events;
  for (const auto& L : Lines) {
    Events.push_back(L["event"]);
    if (L["event"] == "end") {
      EXPECT_EQ(L["reason"], server::AbsentReason);
    }
  }
  const auto End = std::find(Events.begin(), Events.end(), "end");
  ASSERT_NE(End, Events.end());
  EXPECT_NE(std::find(End, Events.end(), "reset"), Events.end()) << "ResetCheck ran after the end";
  EXPECT_EQ(Engineer->Post("/api/run", {{"check", CoverHeater}}).Status, 202)
      << "the station takes the next run";
}

// A visit from a plan the page sends, answered from the page: each check's
// record streams in turn, and the instrument stays the station's.
TEST_F(StationServer, AVisitRunsItsChecksInTurnAndNamesNoPathFromThePage) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  EXPECT_EQ(Engineer->Post("/api/visit", {{"plan", "../../etc/passwd"}}).Status, 400);
  const auto Bad = Engineer->Post("/api/visit", {{"plan", {{"checks", {{{"check", 4711}}}}}}});
  EXPECT_EQ(Bad.Status, 400);
  EXPECT_THAT(Bad.Body["error"].get<std::string>(), ::testing::HasSubstr("checks[1]"));

  const json Plan = {
      {"checks", {{{"check", "Checkpowersupply.TCheckPowerSupply"}}, {{"check", 1103}}}}};
  ASSERT_EQ(Engineer->Post("/api/visit", {{"plan", Plan}}).Status, 202);
  EXPECT_EQ(Engineer->Post("/api/run", {{"check", 1103}}).Status, 409) << "one run at a time";
  // The power supply passes; the engineer declines another run of it.
  ASSERT_FALSE(Engineer->WaitForStation([](const json& S) { return Asks(S, "repeat"); }).is_null());
  ASSERT_EQ(Engineer->Input("end").Status, 200);
  const json Asking = Engineer->WaitForStation([](const json& S) { return Asks(S, "selection"); });
  ASSERT_FALSE(Asking.is_null());
  EXPECT_EQ(Asking["run"]["kind"], "visit");
  EXPECT_EQ(Asking["run"]["current"], 2);
  EXPECT_EQ(Asking["run"]["checks"][0]["outcome"], "PASSED");
  ASSERT_EQ(Engineer->Input("end").Status, 200);

  const json Over = Engineer->WaitForStation([](const json& S) { return IsOver(S); });
  ASSERT_FALSE(Over.is_null());
  EXPECT_EQ(Over["run"]["outcome"], "ENDED");
  EXPECT_EQ(Over["run"]["checks"][1]["outcome"], "ENDED");
  int Starts = 0;
  for (const auto& Line : RecordData(Engineer->Events())) {
    Starts += json::parse(Line)["event"] == "start";
  }
  EXPECT_EQ(Starts, 2);
  const std::string Run = "/files/run-001/";
  const auto Visit = Raw("GET", Run + "visit.json", {{"Cookie", "solvane_token=" + Token}});
  EXPECT_EQ(Visit->status, 200);
  EXPECT_EQ(json::parse(Visit->body)["checks"].size(), 2U);
}

// Sends Bytes on a connection of its own, closes its side (so a request that
// is cut short ends there) and returns what came back: the server may also
// just close the connection, as it does for a client that closed its side.
std::string Exchange(int Port, const std::string& Bytes) {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  if (Socket < 0) {
    return "";
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<std::uint16_t>(Port));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string Answer;
  if (connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
    [[maybe_unused]] const auto Sent = send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    shutdown(Socket, SHUT_WR);
    pollfd Wait{Socket, POLLIN, 0};
    char Buffer[4096];
    while (poll(&Wait, 1, static_cast<int>(Patience.count() * 1000)) > 0) {
      const auto N = recv(Socket, Buffer, sizeof Buffer, 0);
      if (N <= 0) {
        break;
      }
      Answer.append(Buffer, static_cast<std::size_t>(N));
    }
  }
  close(Socket);
  return Answer;
}

// Requests a page could send, to be garbled.
std::vector<std::string> Seeds(int Port, const std::string& Token) {
  const std::string Host = "Host: 127.0.0.1:" + std::to_string(Port) + "\r\n";
  const std::string Cookie = "Cookie: solvane_token=" + Token + "\r\n";
  const std::string Origin = "Origin: http://127.0.0.1:" + std::to_string(Port) + "\r\n";
  const std::string Body = R"({"input":"next"})";
  return {
      "GET /api/state HTTP/1.1\r\n" + Host + Cookie + "\r\n",
      // Without the token: a stream that opened would never end.
      "GET /api/events?page=p HTTP/1.1\r\n" + Host + "Last-Event-ID: 12\r\n\r\n",
      "POST /api/input HTTP/1.1\r\n" + Host + Cookie + Origin +
          "Content-Type: application/json\r\nContent-Length: " + std::to_string(Body.size()) +
          "\r\nX-Solvane-Page: p\r\n\r\n" + Body,
      "POST /api/drive HTTP/1.1\r\n" + Host + Cookie + Origin +
          "Content-Type: application/json\r\nTransfer-Encoding: "
          "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
      "GET /files/run-001/report.html?token=" + Token + " HTTP/1.1\r\n" + Host + "\r\n",
  };
}

// One garbled request: bytes flipped, cut, repeated or swapped for noise.
std::string Garble(std::string Request, std::mt19937& Random) {
  std::uniform_int_distribution<int> Kind(0, 5);
  const auto At = [&] {
    return std::uniform_int_distribution<std::size_t>(0, Request.size() - 1)(Random);
  };
  switch (Kind(Random)) {
    case 0:
      for (int I = 0; I < 8; ++I) {
        Request[At()] = static_cast<char>(Random());
      }
      return Request;
    case 1:
      return Request.substr(0, At());  // cut short
    case 2:
      return Request.insert(At(), std::string(70000, 'A'));
    case 3: {
      std::string Noise(std::uniform_int_distribution<std::size_t>(1, 3000)(Random), '\0');
      for (auto& C : Noise) {
        C = static_cast<char>(Random());
      }
      return Noise;
    }
    case 4:
      return Request.replace(Request.find("\r\n"), 2, " HTTP/9.9\r\nContent-Length: -5\r\n");
    default:
      return Request.insert(At(), "\r\n\r\n");
  }
}

TEST_F(StationServer, SurvivesMalformedRequestsAndAnswersAGoodOneAfterwards) {
  Start();
  std::mt19937 Random(20261213);
  const auto Good = Seeds(Port, Token);
  for (int I = 0; I < 300; ++I) {
    const std::string Answer = Exchange(Port, Garble(Good[I % Good.size()], Random));
    if (!Answer.empty()) {
      EXPECT_EQ(Answer.rfind("HTTP/1.1 ", 0), 0U)
          << "request " << I << " got: " << Answer.substr(0, 80);
    }
  }
  const auto Answer = Raw("GET", "/api/state", {{"Cookie", "solvane_token=" + Token}});
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->status, 200);
  EXPECT_TRUE(json::parse(Answer->body).contains("run"));
}

}  // namespace
}  // namespace solvane::test
