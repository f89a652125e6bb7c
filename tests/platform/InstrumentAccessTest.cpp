#include "platform/instrument/InstrumentAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/Counters.h"
#include "platform/instrument/RecordingLink.h"
#include "sim/SimAccess.h"
#include "sim/SimInstrument.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The access interface of a check, on the simulated instrument behind a recorder.
class InstrumentAccess : public ::testing::Test {
 protected:
  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
  std::vector<std::string> Recorded;
  TRecordingLink Link{Sim, [this](const TCommandEvent& E) {
                        if (E.Kind == TCommandEvent::TKind::Fault) {
                          Recorded.push_back("fault " + E.Command + ": " + E.Fault);
                          return;
                        }
                        if (E.Kind == TCommandEvent::TKind::Answered ||
                            E.Kind == TCommandEvent::TKind::WaitTimedOut) {
                          return;
                        }
                        std::string Text = E.Command + "(";
                        for (const auto& A : E.Args) {
                          Text += LinkValueToText(A) + ",";
                        }
                        Recorded.push_back(Text + std::to_string(E.TimeOut) + ")");
                      }};
  TCommandChannel Channel{Link};

  std::unique_ptr<TOrbInstrumentAccess> Access() const {
    return TInstrAccessFactory(Channel).GetOrbInstrumentAccess();
  }
};

TEST_F(InstrumentAccess, ReadsTheCounterBlockOfTheSimulator) {
  std::string Text;
  Access()->ReadDataBlock(CounterBlockNumber, 0, Text, 30);
  EXPECT_EQ(TCounters(Text), Sim.Model<TSimAccess>().Counters);
  EXPECT_THAT(Recorded, ElementsAre("TOrbInstrumentAccess.ReadDataBlock(51,0,30)"));
}

TEST_F(InstrumentAccess, CountersFollowTheScenario) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"counters":{"lamp_operating_time":119,"lamp_intensity_1":4501,
          "lamp_intensity_2":5000,"lamp_min_intensity":4600}})"));
  std::string Text;
  Access()->ReadDataBlock(CounterBlockNumber, 0, Text, 30);
  const TCounters C(Text);
  EXPECT_EQ(C.LampOperatingTime, 119);
  EXPECT_EQ(C.LampIntensity1, 4501);
  EXPECT_EQ(C.LampIntensity2, 5000);
  EXPECT_EQ(C.LampMinIntensity, 4600);
}

TEST_F(InstrumentAccess, AnUnknownBlockOrItemRaisesWithTheDevicesText) {
  std::string Text = "untouched";
  EXPECT_THAT([&] { Access()->ReadDataBlock(52, 0, Text, 30); },
              ::testing::ThrowsMessage<ECommandError>(HasSubstr("unknown data block 52")));
  EXPECT_THAT([&] { Access()->ReadDataBlock(CounterBlockNumber, 1, Text, 30); },
              ::testing::ThrowsMessage<ECommandError>(HasSubstr("unknown item 1")));
  EXPECT_EQ(Text, "untouched");
}

TEST_F(InstrumentAccess, ScenarioFaultsReachTheAccessInterface) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"faults":[{"command":"TOrbInstrumentAccess.ReadDataBlock","kind":"no-answer"},
                    {"command":"TOrbInstrumentAccess.SendCommand","message":"link down"}]})"));
  std::string Text;
  EXPECT_THROW(Access()->ReadDataBlock(CounterBlockNumber, 0, Text, 30), ECommandTimeOut);
  EXPECT_THAT(Recorded, ::testing::Contains(::testing::StartsWith(
                            "fault TOrbInstrumentAccess.ReadDataBlock: went unanswered")));
  EXPECT_THAT([&] { Access()->SendCommand(ReadAcquisitionCommand, "1\n", Text, 1); },
              ::testing::ThrowsMessage<ECommandError>(HasSubstr("link down")));
}

TEST_F(InstrumentAccess, AnErrorFlagIsReportedAndTheReplyPassedOn) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"faults":[{"command":"TOrbInstrumentAccess.ReadDataBlock","kind":"error-flag",
                     "code":8}]})"));
  TLinkRequest Read;
  Read.Command = "TOrbInstrumentAccess.ReadDataBlock";
  Read.Args = {std::int64_t{CounterBlockNumber}, std::int64_t{0}};
  EXPECT_TRUE(Link.Call(Read).Common.ErrorFlag);
  EXPECT_THAT(Recorded, ::testing::Contains(::testing::StartsWith(
                            "fault TOrbInstrumentAccess.ReadDataBlock: answered with its error "
                            "flag (code 8")));
}

TEST_F(InstrumentAccess, TheAcquisitionBufferIsEmptyByDefault) {
  std::string Reply = "untouched";
  EXPECT_THAT(
      [&] { Access()->SendCommand(ReadAcquisitionCommand, "1\n", Reply, SendCommandAwaitReply); },
      ::testing::ThrowsMessage<ECommandError>(HasSubstr("no acquisition 1 in the buffer")));
  EXPECT_EQ(Reply, "untouched");
  EXPECT_THAT(
      Recorded,
      ElementsAre(
          "TOrbInstrumentAccess.SendCommand(1101,\"1\n\",1,30)",
          ::testing::StartsWith(
              "fault TOrbInstrumentAccess.SendCommand: answered with its error flag (code 6")));
}

TEST_F(InstrumentAccess, AnAsynchronousStartTheInstrumentRefusesIsRecordedToo) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"faults": [{"command": "TModuleBlockThermoCycler.CoverHeaterOnAsync"}]})"));
  TLinkRequest Start;
  Start.Command = "TModuleBlockThermoCycler.CoverHeaterOnAsync";
  EXPECT_THROW(Link.CallAsync(Start), ECommandError);
  EXPECT_THAT(Recorded,
              ElementsAre("TModuleBlockThermoCycler.CoverHeaterOnAsync(0)",
                          ::testing::StartsWith(
                              "fault TModuleBlockThermoCycler.CoverHeaterOnAsync: raised: ")));
}

TEST_F(InstrumentAccess, ReadsAnAcquisitionBackFromTheBuffer) {
  Sim.LoadScenario(nlohmann::json::parse(
      R"({"acquisitions":{"buffer":[{"number":7,"cycle":3,"time_stamp":"12:00:01",
          "ex_position":1,"em_position":2,"integration_time":500,"run_time_ms":95500,
          "block_temp":6000,"cover_temp":10500,"wells":96}]}})"));
  std::string Reply;
  Access()->SendCommand(ReadAcquisitionCommand, "7\n", Reply, SendCommandAwaitReply);
  EXPECT_EQ(Reply,
            "7\r\n1\r\n1\r\n3\r\n12:00:01\r\n2\r\n1\r\n1\r\n2\r\n500\r\n95500\r\n6000\r\n10500\r\n"
            "96\r\n");
  EXPECT_EQ(Reply, AcquisitionReplyText(7, Sim.Model<TSimAccess>().Acquisitions.at(7)));
}

TEST_F(InstrumentAccess, RefusesOtherCommandsAndMalformedParameters) {
  std::string Reply;
  for (const char* Parameters : {"7", "x\n", "\n", "7\n8\n"}) {
    EXPECT_THROW(Access()->SendCommand(ReadAcquisitionCommand, Parameters, Reply, 1), ECommandError)
        << Parameters;
  }
  EXPECT_THAT([&] { Access()->SendCommand(1102, "1\n", Reply, 1); },
              ::testing::ThrowsMessage<ECommandError>(HasSubstr("unknown command 1102")));
}

struct TBadScenario {
  const char* Name;
  const char* Json;
  const char* Field;
};

class AccessScenario : public ::testing::TestWithParam<TBadScenario> {};

TEST_P(AccessScenario, IsRefusedNamingTheField) {
  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
  EXPECT_THAT([&] { Sim.LoadScenario(nlohmann::json::parse(GetParam().Json)); },
              ::testing::ThrowsMessage<EScenarioError>(HasSubstr(GetParam().Field)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessScenario,
    ::testing::Values(
        TBadScenario{"IntensityBeyond32Bits", R"({"counters":{"lamp_intensity_1":2147483648}})",
                     "counters.lamp_intensity_1"},
        TBadScenario{"UnknownCounter", R"({"counters":{"lamp_hours":1}})", "lamp_hours"},
        TBadScenario{"BufferNotAList", R"({"acquisitions":{"buffer":{}}})", "acquisitions.buffer"},
        TBadScenario{"NumberUsedTwice", R"({"acquisitions":{"buffer":[{"number":2},{}, {}]}})",
                     "acquisitions.buffer[1].number"},
        TBadScenario{"NumberNotPositive", R"({"acquisitions":{"buffer":[{"number":0}]}})",
                     "acquisitions.buffer[0].number"},
        TBadScenario{"TimeStampOfTwoLines",
                     R"({"acquisitions":{"buffer":[{"time_stamp":"a\nb"}]}})",
                     "acquisitions.buffer[0].time_stamp"},
        TBadScenario{"RunTimeBeyond32Bits",
                     R"({"acquisitions":{"buffer":[{"run_time_ms":-2147483649}]}})",
                     "acquisitions.buffer[0].run_time_ms"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace solvane::test
