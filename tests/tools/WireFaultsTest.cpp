// The wire faults' choice of moments and their rules, on small records; and the
// background process the instruments are served in.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/RecordLines.h"
#include "tools/faultmatrix/ProcessRun.h"
#include "tools/faultmatrix/WireFaults.h"

namespace solvane::faultmatrix {
namespace {

using nlohmann::json;

// A check that reads (30 s time-out), starts an asynchronous heat it waits for,
// reads again, waits 60 s for the engineer, switches off, and is reset.
const auto Healthy = Record({
    R"({"event":"start","t":0})",
    R"({"event":"command","t":0,"name":"TCtrl.Read","args":[30]})",
    R"({"event":"notify","t":10,"name":"V","value":1})",
    R"({"event":"command","t":20,"name":"TCtrl.Beep","args":[1]})",
    R"({"event":"command","t":30,"name":"TCtrl.HeatAsync","args":[],"id":1})",
    R"({"event":"notify","t":40,"name":"V","value":2})",
    R"({"event":"wait","t":9000,"id":1,"timeout":60})",
    R"({"event":"command","t":9100,"name":"TCtrl.Read","args":[30]})",
    R"({"event":"prompt","t":9200,"kind":"next"})",
    R"({"event":"command","t":69200,"name":"TCtrl.Off","args":[20]})",
    R"({"event":"notify","t":69300,"name":"V","value":3})",
    R"({"event":"reset","t":69400})",
    R"({"event":"command","t":69400,"name":"TCtrl.Off","args":[20]})",
    R"({"event":"exit","t":69500,"code":2})",
});

TEST(WireFaults, StrikeAtCommandsWaitedOnAndInTheLongestPauseWithNoAnswerOutstanding) {
  const auto Cases = WireCasesOf(Healthy);
  ASSERT_EQ(Cases.size(), 7u);
  EXPECT_EQ(Cases[0].Kind, TWireKind::Refused);
  EXPECT_EQ(WireCaseText(Cases[1]), "dropped while TCtrl.Read (call 1, command 1) is under way");
  EXPECT_EQ(WireCaseText(Cases[2]), "dropped while TCtrl.Read (call 2, command 4) is under way")
      << "the middle of those waited on 10 s or more: not Beep (1 s) nor the start";
  EXPECT_EQ(Cases[3].Kind, TWireKind::DroppedThenBack);
  EXPECT_EQ(Cases[4].Kind, TWireKind::LateAnswer);
  EXPECT_EQ(Cases[4].TimeOutMs, 30000);
  EXPECT_EQ(WireCaseText(Cases[5]),
            "client killed while TCtrl.Read (call 1, command 1) is under way");
  EXPECT_EQ(WireCaseText(Cases[6]), "restarted after TCtrl.Read (call 2, command 4)");
  EXPECT_EQ(Cases[6].GapMs, 60000) << "from the prompt after its answer to the next command; the "
                                      "longer pause after the start waits for its answer";
  EXPECT_EQ(WireCasesOf(Record({R"({"event":"exit","t":0,"code":0})"})).size(), 1u)
      << "a check that sends nothing is only refused";
}

TEST(WireFaults, ADropKeepsItsCommandUnderWayAndALateAnswerComesPastItsTimeOut) {
  const auto Cases = WireCasesOf(Healthy);
  const auto Dropped = WireScenario({{"seed", 3}}, Cases[1]);
  EXPECT_EQ(Dropped["seed"], 3);
  EXPECT_EQ(Dropped["faults"][0], json({{"command", "TCtrl.Read"},
                                        {"kind", "slow"},
                                        {"from_call", 1},
                                        {"calls", 1},
                                        {"delay_ms", 15000.0}}));
  EXPECT_EQ(WireScenario(json::object(), Cases[4])["faults"][0]["delay_ms"], 35000.0);
  EXPECT_EQ(WireScenario(json::object(), Cases[5])["faults"][0]["delay_ms"], 15000.0)
      << "the killed client's command is under way";
  EXPECT_EQ(WireScenario(json::object(), Cases[6]), json::object()) << "a restart adds no fault";
}

struct TWireFaultCase {
  const char* Name;
  TWireKind Kind;
  std::vector<std::string> Lines;
  int Exit = 3;
  std::string Expected;  // the first wire rule broken, empty for none
};

TEST(WireFaults, JudgesARunByWhatTheLinkDid) {
  const auto Dropped =
      R"({"event":"instrument_error","t":5,"name":"TCtrl.Read","what":"raised: the link to the instrument at grpc://h:1 failed during \"TCtrl.Read\": Socket closed"})";
  const auto Failed = R"({"event":"error","t":6,"text":"x"})";
  const auto Reset = R"({"event":"reset","t":7})";
  const auto Off = R"({"event":"command","t":8,"name":"TCtrl.Off","args":[20]})";
  const auto Unreached =
      R"({"event":"error","t":9,"text":"ResetCheck: the link to the instrument at grpc://h:1 failed during \"TCtrl.Off\": the instrument could not be reached within 20 s"})";
  const auto Lost =
      R"({"event":"instrument_error","t":5,"name":"TCtrl.Read","what":"raised: the link to the instrument at grpc://h:1 failed during \"TCtrl.Read\": the instrument server shut down while \"TCtrl.Read\" was under way"})";
  const auto OffUnreached =
      R"({"event":"instrument_error","t":9,"name":"TCtrl.Off","what":"raised: the link to the instrument at grpc://h:1 failed during \"TCtrl.Off\": the instrument could not be reached within 20 s"})";
  const std::vector<TWireFaultCase> Cases = {
      {"dropped, reset unreached",
       TWireKind::Dropped,
       {Dropped, Failed, Reset, Off, Unreached},
       3,
       ""},
      {"dropped, but passed",
       TWireKind::Dropped,
       {Dropped, Failed, Reset, Off, Unreached},
       0,
       "passed cleanly (exit 0) although the link dropped under a command it sent"},
      {"dropped, unsaid",
       TWireKind::Dropped,
       {Failed, Reset, Off, Unreached},
       3,
       "the record does not say the link failed under a command"},
      {"dropped, the reset's failure unsaid",
       TWireKind::Dropped,
       {Dropped, Failed, Reset, Off},
       3,
       "the record does not say the reset could not reach the instrument"},
      {"back, reset answered", TWireKind::DroppedThenBack, {Dropped, Failed, Reset, Off}, 3, ""},
      {"back, reset unreached",
       TWireKind::DroppedThenBack,
       {Dropped, Failed, Reset, Off, Unreached},
       3,
       "the reset did not reach the instrument that came back"},
      {"restarted, a command under way lost",
       TWireKind::Restarted,
       {Lost, Failed, Reset, Off},
       3,
       ""},
      {"dropped, the reset's command says it",
       TWireKind::Dropped,
       {Dropped, Failed, Reset, Off, OffUnreached},
       3,
       ""},
      {"restarted, a command that waited failed",
       TWireKind::Restarted,
       {Dropped, Failed, Reset, Off},
       3,
       "a command failed on the link although the instrument came back for it"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Lines = Record(Case.Lines);
    Lines.push_back({{"event", "exit"}, {"t", 10}, {"code", Case.Exit}});
    TLinkRunEnd End;
    End.Run = {Case.Exit, 0, false, Lines};
    TWireCase Wire;
    Wire.Kind = Case.Kind;
    const auto Broken = LinkViolations(End, 1e9, {"TCtrl.Off"}, Wire);
    EXPECT_EQ(Broken.empty() ? "" : Broken.front(), Case.Expected);
  }
}

TEST(WireFaults, ARefusedConnectionEndsWithAnErrorNamingTheAddressAndNoRecord) {
  TLinkRunEnd End;
  End.Run.Exit = 3;
  End.Address = "127.0.0.1:4711";
  End.Output = "solvane: no instrument answers at grpc://127.0.0.1:4711: nothing listens there";
  const TWireCase Refused;
  EXPECT_TRUE(LinkViolations(End, 0, {}, Refused).empty());
  End.Output = "solvane: no instrument answers";
  End.Run.Record = Record({R"({"event":"exit","t":0,"code":3})"});
  End.Run.Exit = 2;
  EXPECT_EQ(LinkViolations(End, 0, {}, Refused),
            (std::vector<std::string>{"a refused connection did not end the run with exit 3",
                                      "the message does not name the address 127.0.0.1:4711",
                                      "a run that never reached an instrument wrote a record"}));
}

TEST(WireFaults, AKilledClientsInstrumentIsBroughtToRestAndTheNextClientToldSo) {
  TWireCase Lost;
  Lost.Kind = TWireKind::ClientLost;
  TLinkRunEnd End;
  End.Run = {std::nullopt, SIGKILL, false, {}};  // no exit line: it was killed
  End.Servers = {TProcessEnd{0}};
  End.RestSaid = true;
  End.NextOutput =
      "solvane: the instrument at grpc://127.0.0.1:4711 says: At … the seat of "
      "bench ended (its client is gone); the instrument was brought to rest: block "
      "off\n== PASSED (exit 0)";
  EXPECT_TRUE(LinkViolations(End, 0, {}, Lost).empty());
  End.RestSaid = false;
  End.NextOutput = "== FAILED (exit 1)";
  End.Servers = {TProcessEnd{std::nullopt, SIGKILL, true}};
  EXPECT_EQ(
      LinkViolations(End, 0, {}, Lost),
      (std::vector<std::string>{"the server did not say it brought the instrument to rest",
                                "the next client was not told the instrument was brought to rest",
                                "the next client's check did not pass on the instrument at rest",
                                "instrument 1 did not end with 0 on SIGTERM"}));
}

TEST(WireFaults, ARunOverTheLinkEndsAsInProcessAndItsInstrumentStopsCleanly) {
  TLinkRunEnd End;
  End.Run = {1, 0, false, Record({R"({"event":"exit","t":10,"code":1})"})};
  End.Reference = TRunEnd{2, 0, false, {}};
  End.Servers = {TProcessEnd{0}, TProcessEnd{std::nullopt, SIGTERM}};
  EXPECT_EQ(LinkViolations(End, 1e9, {}),
            (std::vector<std::string>{"ended with exit 1, the run it is compared to with 2",
                                      "instrument 2 did not end with 0 on SIGTERM"}));
}

TEST(WireFaults, ARunningRecordIsReadUpToTheCommandAWireFaultWaitsFor) {
  const auto File = std::filesystem::temp_directory_path() /
                    ("solvane-wire-" + std::to_string(getpid()) + ".jsonl");
  std::ofstream(File) << R"({"event":"start","t":0})"
                      << "\n"
                      << R"({"event":"command","t":0,"name":"A","args":[30]})"
                      << "\n"
                      << R"({"event":"notify","t":1,"name":"V","value":1})"
                      << "\n";
  EXPECT_EQ(LinesAfterCommand(File.string(), 1), 1);
  EXPECT_EQ(LinesAfterCommand(File.string(), 2), -1);
  EXPECT_EQ(LinesAfterCommand((File.string() + ".missing"), 1), -1);
  std::filesystem::remove(File);
}

TEST(BackgroundProcess, ItsOutputIsReadUntilALineMatchesAndItStopsWhenSignalled) {
  const auto Log = std::filesystem::temp_directory_path() /
                   ("solvane-background-" + std::to_string(getpid()) + ".log");
  TBackgroundProcess Served("/bin/sh",
                            {"-c",
                             "echo starting; sleep 0.2; echo listening at 4711; "
                             "trap 'exit 0' TERM; while :; do sleep 0.05; done"},
                            Log.string());
  const auto Match =
      Served.AwaitLine(std::regex(R"(listening at (\d+))"), std::chrono::seconds(30));
  ASSERT_TRUE(Match);
  EXPECT_EQ((*Match)[1], "4711");
  EXPECT_EQ(Served.Stop(SIGTERM, std::chrono::seconds(30)).Exit, 0);
  EXPECT_FALSE(Served.Running());

  TBackgroundProcess Ended("/bin/sh", {"-c", "echo never the line; exit 5"}, Log.string());
  EXPECT_FALSE(Ended.AwaitLine(std::regex("listening"), std::chrono::seconds(30)))
      << "a program that ends without the line is not waited for";
  EXPECT_EQ(Ended.Stop(SIGTERM, std::chrono::seconds(1)).Exit, 5);
  std::filesystem::remove(Log);
}

}  // namespace
}  // namespace solvane::faultmatrix
