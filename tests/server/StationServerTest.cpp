// The station in process, on a free port, driven as its pages drive it.

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>

#include "StationFixture.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

bool HasNote(const json& Station, const std::string& Text) {
  return Station["note"].get<std::string>().find(Text) != std::string::npos;
}

std::vector<json> Stations(const std::vector<TServerEvent>& Events) {
  std::vector<json> Out;
  for (const auto& E : Events) {
    if (E.Event == "station") {
      Out.push_back(E.Json());
    }
  }
  return Out;
}

// Every station object a page saw tells each check's state truthfully: waiting
// without an outcome or a record, running (one at a time) with its record and no
// outcome, over with its outcome and result, skipped without a result; and a
// check never goes back to an earlier state.
void ExpectTruthfulCheckStates(const std::vector<TServerEvent>& Events) {
  const std::vector<std::string> Order = {"waiting", "running", "over", "skipped"};
  std::map<int, std::size_t> Reached;
  for (const json& S : Stations(Events)) {
    if (!S["run"].is_object()) {
      continue;
    }
    int Running = 0;
    for (const json& C : S["run"]["checks"]) {
      const std::string State = C["state"];
      const std::string Seen = "check " + C["n"].dump() + " " + C.dump();
      Running += State == "running";
      EXPECT_EQ(C["outcome"].is_null(), State == "waiting" || State == "running") << Seen;
      EXPECT_EQ(C["result"].is_object(), State == "over") << Seen;
      if (State == "waiting") {
        EXPECT_TRUE(C["record"].is_null()) << "no record before the check begins: " << Seen;
      } else if (State == "running") {
        EXPECT_TRUE(C["record"].is_string()) << Seen;
      } else if (State == "skipped") {
        EXPECT_EQ(C["outcome"], "SKIPPED") << Seen;
      }
      const auto At =
          static_cast<std::size_t>(std::find(Order.begin(), Order.end(), State) - Order.begin());
      ASSERT_LT(At, Order.size()) << Seen;
      EXPECT_GE(At, Reached[C["n"].get<int>()]) << "a check went back: " << Seen;
      Reached[C["n"].get<int>()] = At;
    }
    EXPECT_LE(Running, 1) << S.dump();
  }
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
  const std::string Cookie = server::TokenCookie(Port) + "=" + Token;

  const auto NoToken = Raw("GET", "/api/state", {});
  ASSERT_TRUE(NoToken);
  EXPECT_EQ(NoToken->status, 401);
  EXPECT_THAT(NoToken->body, HasSubstr("solvane serve"));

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
              HasSubstr("default-src 'self'"));

  EXPECT_EQ(Raw("GET", "/api/state", {{"Cookie", Cookie}, {"Host", "evil.example:80"}})->status,
            403);
  EXPECT_EQ(
      Raw("GET", "/api/state", {{"Cookie", Cookie}, {"Host", Own}, {"Host", "evil.example:80"}})
          ->status,
      400)
      << "two Hosts, which a proxy before the station may read the other way";
  const std::string Run = json{{"check", CoverHeaterCheck}}.dump();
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
  const json Asking =
      Engineer->WaitForStation([](const json& S) { return StationAsks(S, "selection"); });
  ASSERT_FALSE(Asking.is_null());
  EXPECT_EQ(Asking["prompt"]["question"], "Press a button") << "the question without its inputs";
  EXPECT_EQ(
      Asking["prompt"]["inputs"],
      json::parse(R"([{"token":"5","caption":"Heater on"},{"token":"6","caption":"Heater off"},
                            {"token":"end","caption":"End check"}])"));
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

  // The heater has no verdict of its own: once ended, the engineer judges it.
  const json Judging =
      Engineer->WaitForStation([](const json& S) { return StationAsks(S, "judgement"); });
  ASSERT_FALSE(Judging.is_null());
  EXPECT_EQ(Judging["prompt"]["question"],
            "Did the instrument behave as the instruction describes?");
  EXPECT_EQ(Judging["prompt"]["besides"], "judge:no:NOTE");
  EXPECT_EQ(Judging["run"]["state"], "running");
  ASSERT_EQ(Engineer->Input("next").Status, 200);
  EXPECT_FALSE(Engineer
                   ->WaitForStation([](const json& S) {
                     return HasNote(S, "asks for your judgement") && StationAsks(S, "judgement");
                   })
                   .is_null())
      << "an answer that is no judgement gets a note, and the same question stays";
  const std::string Note = "climbs to 105 °C, holds it; falls when off";
  ASSERT_EQ(Engineer->Input("judge:yes:" + Note).Status, 200);

  const json Over = Engineer->WaitForStation(
      [](const json& S) { return RunIsOver(S) && S["run"]["report"].is_string(); });
  ASSERT_FALSE(Over.is_null());
  const json& Run = Over["run"];
  EXPECT_EQ(Run["outcome"], "PASSED");
  EXPECT_EQ(Run["reason"], "ended by the engineer");
  EXPECT_EQ(Run["result"]["title"], "PASSED by the engineer");
  EXPECT_EQ(Run["result"]["judgement"],
            json({{"judgement", "yes"}, {"note", Note}, {"from_plan", false}, {"by", "engineer"}}));
  EXPECT_EQ(Run["checks"][0]["state"], "over");
  EXPECT_EQ(Run["checks"][0]["result"], Run["result"]);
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
  // The page shows the outcome as the engine wrote it in the exit line.
  ASSERT_EQ(File.back()["event"], "exit");
  for (const auto& [Field, Value] : Run["result"].items()) {
    if (Field != "title") {
      EXPECT_EQ(File.back()[Field], Value) << Field;
    }
  }
  const auto Report =
      Raw("GET", Over["run"]["report"], {{"Cookie", server::TokenCookie(Port) + "=" + Token}});
  EXPECT_EQ(Report->status, 200);
  EXPECT_EQ(Report->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(StationServer, AReconnectGetsTheCurrentStateAndOnlyTheLinesItMissed) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  ASSERT_EQ(Engineer->Post("/api/run", {{"check", CoverHeaterCheck}}).Status, 202);
  ASSERT_FALSE(Engineer->WaitForStation([](const json& S) { return StationAsks(S, "selection"); })
                   .is_null());
  Engineer->Close();  // the network hiccups
  const std::uint64_t LastSeen = std::stoull(Engineer->LastId());

  Engineer->Open(/*Resume=*/true);
  ASSERT_TRUE(Engineer->WaitFor([](const auto& Events) { return !Events.empty(); }));
  ASSERT_EQ(Engineer->Input("6").Status, 200);
  ASSERT_TRUE(Engineer->WaitForRecord("answer", "token", "6"));
  const auto After = Engineer->Events();
  ASSERT_FALSE(After.empty());
  EXPECT_EQ(After.front().Event, "station") << "the current state comes first";
  const json Now = After.front().Json();
  EXPECT_EQ(Now["run"]["state"], "running");
  EXPECT_TRUE(StationAsks(Now, "selection"));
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
  ASSERT_EQ(Second->Post("/api/run", {{"check", CoverHeaterCheck}}).Status, 202)
      << "starting a run makes the starting page the driver";
  ASSERT_FALSE(First
                   ->WaitForStation([](const json& S) {
                     return StationAsks(S, "selection") && S["driver"] == false &&
                            S["driven"] == true;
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
  ASSERT_EQ(Engineer->Post("/api/run", {{"check", CoverHeaterCheck}}).Status, 202);
  const json Over = WhenOver(*Engineer);
  ASSERT_TRUE(RunIsOver(Over)) << Over;
  EXPECT_EQ(Over["run"]["outcome"], "INTERRUPTED") << "the page that drove it went away";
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
  EXPECT_EQ(Engineer->Post("/api/run", {{"check", CoverHeaterCheck}}).Status, 202)
      << "the station takes the next run";
}

// A check that gives its own verdict is over at it: the station offers no
// further run, so the page waits for nothing; the catalogue tells the pages
// which checks the engineer judges instead.
TEST_F(StationServer, ACheckWithItsOwnVerdictIsOverAtItAndTheCatalogueSaysWhichHaveNone) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  const auto Listed =
      Raw("GET", "/api/catalogue", {{"Cookie", server::TokenCookie(Port) + "=" + Token}});
  ASSERT_EQ(Listed->status, 200);
  const json Listing = json::parse(Listed->body);
  std::map<int, json> Verdicts;
  for (const json& C : Listing["checks"]) {
    Verdicts[C["number"].get<int>()] = C["verdict"];
  }
  EXPECT_EQ(Verdicts[1101], true);
  EXPECT_EQ(Verdicts[1103], false) << "the cover heater is a service panel";

  ASSERT_EQ(Engineer->Post("/api/run", {{"check", 1101}}).Status, 202);
  const json Over = Engineer->WaitForStation([](const json& S) { return RunIsOver(S); });
  ASSERT_FALSE(Over.is_null());
  EXPECT_EQ(Over["run"]["outcome"], "PASSED");
  EXPECT_EQ(Over["run"]["result"]["title"], "PASSED");
  EXPECT_EQ(Over["run"]["result"]["exit"], 0);
  EXPECT_FALSE(Over["run"]["result"].contains("judgement"));
  for (const json& S : Stations(Engineer->Events())) {
    EXPECT_TRUE(S["prompt"].is_null()) << "nothing was asked: " << S["prompt"];
  }
  ExpectTruthfulCheckStates(Engineer->Events());
}

// The outcome carries what the engineer signs for: a pass while the instrument
// answered with its error flag is no clean pass, and a failed value keeps its
// catalogue label.
TEST_F(StationServer, InstrumentErrorsAndFailedValuesShowWithTheOutcome) {
  const fs::path Scenario = fs::temp_directory_path() /
                            ("solvane-station-scenario-" + std::to_string(getpid()) + ".json");
  std::ofstream(Scenario) << json{
      {"camera", {{"bias", 1180}}},
      {"faults",
       {{{"command", "TCtrlBlockThermoCycler.GetInternalState"}, {"kind", "error-flag"}}}}};
  Start(std::chrono::seconds(30), Scenario);
  auto Engineer = Page("engineer");
  Engineer->Open();
  const auto RunToItsEnd = [&](int Number) {
    EXPECT_EQ(Engineer->Post("/api/run", {{"check", Number}}).Status, 202);
    return Engineer->WaitForStation([Number](const json& S) {
      return RunIsOver(S) && S["run"]["checks"][0]["number"] == Number;
    });
  };

  const json Supply = RunToItsEnd(1101)["run"];
  EXPECT_EQ(Supply["outcome"], "PASSED WITH INSTRUMENT ERRORS");
  EXPECT_EQ(Supply["result"]["title"], "PASSED WITH INSTRUMENT ERRORS");
  EXPECT_EQ(Supply["result"]["outcome"], "PASSED");
  EXPECT_EQ(Supply["result"]["exit"], 4);
  EXPECT_THAT(
      Supply["result"]["text"].get<std::string>(),
      HasSubstr("PASSED, 1 instrument error: GetInternalState answered with its error flag"));
  ASSERT_EQ(Supply["result"]["instrument_errors"].size(), 1U);
  EXPECT_EQ(Supply["checks"][0]["outcome"], Supply["outcome"]);

  const json Bias = RunToItsEnd(2211)["run"];
  EXPECT_EQ(Bias["outcome"], "FAILED");
  EXPECT_EQ(Bias["result"]["failed_values"],
            json::parse(R"([{"field":1,"label":"Bias value","value":"1180",)"
                        R"("text":"Bias value = 1180"}])"));
  fs::remove(Scenario);
}

// A visit from a plan the page sends, answered from the page: each check's
// record streams in turn, the board says where the visit stands, and a check
// the engineer judges not good stops the visit where the plan says so.
TEST_F(StationServer, AVisitRunsItsChecksInTurnAndNamesNoPathFromThePage) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  EXPECT_EQ(Engineer->Post("/api/visit", {{"plan", "../../etc/passwd"}}).Status, 400);
  const auto Bad = Engineer->Post("/api/visit", {{"plan", {{"checks", {{{"check", 4711}}}}}}});
  EXPECT_EQ(Bad.Status, 400);
  EXPECT_THAT(Bad.Body["error"].get<std::string>(), HasSubstr("checks[1]"));

  const json Plan = {{"checks",
                      {{{"check", "Checkpowersupply.TCheckPowerSupply"}},
                       {{"check", 1103}, {"stop_on_failure", true}},
                       {{"check", 1101}}}}};
  ASSERT_EQ(Engineer->Post("/api/visit", {{"plan", Plan}}).Status, 202);
  EXPECT_EQ(Engineer->Post("/api/run", {{"check", 1103}}).Status, 409) << "one run at a time";
  // The power supply passes and the visit goes on without asking.
  const json Asking =
      Engineer->WaitForStation([](const json& S) { return StationAsks(S, "selection"); });
  ASSERT_FALSE(Asking.is_null());
  const json& Going = Asking["run"];
  EXPECT_EQ(Going["kind"], "visit");
  EXPECT_EQ(Going["current"], 2);
  EXPECT_EQ(Going["progress"], "check 2 of 3; so far 1 PASSED");
  EXPECT_EQ(Going["checks"][0]["outcome"], "PASSED");
  EXPECT_EQ(Going["record"], Going["checks"][1]["record"]);
  ASSERT_EQ(Engineer->Input("end").Status, 200);
  ASSERT_FALSE(Engineer->WaitForStation([](const json& S) { return StationAsks(S, "judgement"); })
                   .is_null());
  ASSERT_EQ(Engineer->Input("judge:no:the cover stays cold").Status, 200);

  const json Over = Engineer->WaitForStation([](const json& S) { return RunIsOver(S); });
  ASSERT_FALSE(Over.is_null());
  const json& Checks = Over["run"]["checks"];
  EXPECT_EQ(Over["run"]["outcome"], "FAILED");
  EXPECT_EQ(Checks[1]["outcome"], "FAILED");
  EXPECT_EQ(Checks[1]["result"]["title"], "FAILED by the engineer");
  EXPECT_EQ(Checks[1]["result"]["judgement"]["note"], "the cover stays cold");
  EXPECT_EQ(Checks[2]["state"], "skipped") << "the plan stops the visit at the failure";
  EXPECT_TRUE(Checks[2]["record"].is_null());
  ExpectTruthfulCheckStates(Engineer->Events());
  int Starts = 0;
  for (const auto& Line : RecordData(Engineer->Events())) {
    Starts += json::parse(Line)["event"] == "start";
  }
  EXPECT_EQ(Starts, 2);

  const std::string Run = "/files/run-001/";
  const auto Visit =
      Raw("GET", Run + "visit.json", {{"Cookie", server::TokenCookie(Port) + "=" + Token}});
  ASSERT_EQ(Visit->status, 200);
  const json File = json::parse(Visit->body);
  ASSERT_EQ(File["checks"].size(), 3U);
  EXPECT_EQ(File["outcome"], Over["run"]["outcome"]);
  for (const auto& [Field, Value] : Checks[1]["result"].items()) {
    if (Field != "title") {
      EXPECT_EQ(File["checks"][1][Field], Value) << "the board and visit.json agree on " << Field;
    }
  }
}

// The healthy visit asks nothing of the engineer: it runs to its end on its own.
TEST_F(StationServer, TheHealthyVisitRunsFromStartToEndWithoutAnInput) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  ASSERT_EQ(Engineer->Post("/api/visit", {{"plan", "healthy-visit.json"}}).Status, 202);
  const json Over = Engineer->WaitForStation([](const json& S) { return RunIsOver(S); });
  ASSERT_FALSE(Over.is_null());
  EXPECT_EQ(Over["run"]["outcome"], "PASSED") << Over["run"];
  ASSERT_EQ(Over["run"]["checks"].size(), 13U);
  for (const json& C : Over["run"]["checks"]) {
    EXPECT_EQ(C["outcome"], "PASSED") << C;
  }
  ExpectTruthfulCheckStates(Engineer->Events());
}

// Requests a page could send, to be garbled.
std::vector<std::string> Seeds(int Port, const std::string& Token) {
  const std::string Host = "Host: 127.0.0.1:" + std::to_string(Port) + "\r\n";
  const std::string Cookie = "Cookie: " + server::TokenCookie(Port) + "=" + Token + "\r\n";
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
  const auto Answer =
      Raw("GET", "/api/state", {{"Cookie", server::TokenCookie(Port) + "=" + Token}});
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->status, 200);
  EXPECT_TRUE(json::parse(Answer->body).contains("run"));
}

}  // namespace
}  // namespace solvane::test
