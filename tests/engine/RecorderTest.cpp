#include "engine/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace solvane::engine {
namespace {

using nlohmann::json;

TEST(Recorder, EachEventIsOneObjectTimedFromTheRecordsOwnStart) {
  TVirtualClock Clock;
  Clock.Advance(5000);  // an earlier check of the visit took this long
  TRecorder Recorder(Clock);
  std::vector<TRecordLine> First;
  std::vector<TRecordLine> Second;
  Recorder.AddSink([&](const TRecordLine& L) { First.push_back(L); });
  Recorder.AddSink([&](const TRecordLine& L) { Second.push_back(L); });

  Clock.Advance(20);
  Recorder.Notify("OutputValue1", TVariant(std::string("5.0")));
  Clock.Advance(30.4);
  Recorder.Command(
      {TCommandEvent::TKind::Call, "TCtrlSystem.GetVoltage", {TLinkValue(3)}, 500, 0, {}});
  TRunOutcome Failed;
  Failed.Outcome = TOutcome::Failed;
  Failed.DurationMs = 50.4;
  Failed.FailedValues = {{1, "Bias value", "1180", ""}};
  EXPECT_NEAR(Recorder.Exit(Failed), 50.4, 1e-6);

  ASSERT_EQ(First.size(), 3U);
  EXPECT_EQ(First, Second);
  EXPECT_EQ(First[0].dump(), R"({"event":"notify","t":20,"name":"OutputValue1","value":"5.0"})");
  EXPECT_EQ(First[1].dump(),
            R"({"event":"command","t":50,"name":"TCtrlSystem.GetVoltage","args":[3,500]})");
  EXPECT_EQ(First[2].dump(),
            R"({"event":"exit","t":50,"code":1,"outcome":"FAILED","by_engineer":false,)"
            R"("text":"FAILED","exit":1,"reason":"","duration_ms":50,)"
            R"("failed_values":[{"field":1,"label":"Bias value","value":"1180",)"
            R"("text":"Bias value = 1180"}],)"
            R"("instrument_errors":[]})");
  EXPECT_NEAR(Recorder.Elapsed(), 50.4, 1e-6);
}

// What a check states of a display field beyond its text is a line of its own,
// named by the detail; every other name stays a notify line.
TEST(Recorder, AFieldsMeasuredValueAndRunTimeLimitAreFigureLines) {
  TVirtualClock Clock;
  TRecorder Recorder(Clock);
  std::vector<std::string> Lines;
  Recorder.AddSink([&](const TRecordLine& L) { Lines.push_back(L.dump()); });
  using Property::TFieldDetail;
  Recorder.Notify(Property::FieldDetail(TFieldDetail::Above, 3), TVariant(std::int64_t{4500}));
  Recorder.Notify(Property::FieldDetail(TFieldDetail::AtLeast, 2), TVariant(1.5));
  Recorder.Notify(Property::FieldDetail(TFieldDetail::AtMost, 7), TVariant(3.0));
  Recorder.Notify(Property::FieldDetail(TFieldDetail::Below, 1), TVariant(-1.0));
  Recorder.Notify(Property::FieldDetail(TFieldDetail::Measured, 1), TVariant(3.048));
  Recorder.Notify("LimitAbove8", TVariant(std::int64_t{1}));  // no such display field
  EXPECT_THAT(Lines,
              ::testing::ElementsAre(R"({"event":"figure","t":0,"field":3,"above":4500})",
                                     R"({"event":"figure","t":0,"field":2,"at_least":1.5})",
                                     R"({"event":"figure","t":0,"field":7,"at_most":3.0})",
                                     R"({"event":"figure","t":0,"field":1,"below":-1.0})",
                                     R"({"event":"figure","t":0,"field":1,"measured":3.048})",
                                     R"({"event":"notify","t":0,"name":"LimitAbove8","value":1})"));
}

TEST(Recorder, TheStartLineBeginsTheRecordAndNamesTheTimeScaleAndTheSeed) {
  TVirtualClock Clock;
  TRecorder Recorder(Clock);
  TRecordLine Line;
  Recorder.AddSink([&](const TRecordLine& L) { Line = L; });
  Clock.Advance(80);  // the front end took its time to set up
  Recorder.Start({"Checklamp.TCheckLamp",
                  2101,
                  "Lamp",
                  {"Solvane", "1.5", "1.5.0"},
                  InstrumentJson(std::nullopt, 7, {"2711", "1.5.0.801", 3}),
                  TRecordLine("max"),
                  "C"});
  EXPECT_EQ(Line["event"], "start");
  EXPECT_EQ(Line["t"], 0);
  EXPECT_EQ(Line["time_scale"], "max");
  EXPECT_EQ(
      Line["instrument"],
      TRecordLine::parse(R"({"kind":"simulator","scenario":null,"seed":7,"serial_number":"2711",)"
                         R"("software_version":"1.5.0.801","block_type":3})"));
  EXPECT_EQ(Line["module"]["file_version"], "1.5");
  Clock.Advance(5);
  Recorder.Finished();
  EXPECT_EQ(Line["t"], 5);
}

TEST(Recorder, TheFileHasEveryLineAsSoonAsItIsWritten) {
  char Name[] = "/tmp/solvane-recorder-XXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  close(Fd);
  TVirtualClock Clock;
  TRecorder Recorder(Clock);
  Recorder.AddSink(RecordFileSink(Name));
  auto Lines = [&] {
    std::ifstream In(Name);
    std::vector<json> Out;
    for (std::string L; std::getline(In, L);) {
      Out.push_back(json::parse(L));
    }
    return Out;
  };
  Recorder.Answer("next");
  ASSERT_EQ(Lines().size(), 1U);
  Recorder.End("ended by the engineer");
  const auto Written = Lines();
  ASSERT_EQ(Written.size(), 2U);
  EXPECT_EQ(Written[1]["reason"], "ended by the engineer");
  std::remove(Name);
}

// The system's files, counting the flushes to the disk; Fails: a flush fails
// as a failing disk's would.
class TCountingFiles final : public TFileSystem {
 public:
  void Sync(const TFileDescriptor& File) const override {
    ++Syncs;
    if (Fails) {
      throw std::system_error(EIO, std::generic_category(), "fsync");
    }
    TFileSystem::Sync(File);
  }
  mutable int Syncs = 0;
  bool Fails = false;
};

TEST(Recorder, TheRecordIsFlushedToTheDiskWhenTheCheckEnds) {
  char Name[] = "/tmp/solvane-recorder-XXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  close(Fd);
  for (const bool Fails : {false, true}) {
    TVirtualClock Clock;
    TRecorder Recorder(Clock);
    const auto Files = std::make_shared<TCountingFiles>();
    Files->Fails = Fails;
    Recorder.AddSink(RecordFileSink(Name, Files));
    Recorder.User("one");
    Recorder.Done(true);
    EXPECT_EQ(Files->Syncs, 0) << "lines during the check go to the system only";
    Recorder.Exit(TRunOutcome{});
    EXPECT_EQ(Files->Syncs, 1) << "the exit line takes the record to the disk";
    if (Fails) {
      EXPECT_THAT(Recorder.Failure(),
                  ::testing::HasSubstr(std::string("the record file ") + Name +
                                       " could not be written (Input/output error)"));
    } else {
      EXPECT_EQ(Recorder.Failure(), "");
    }
  }
  std::remove(Name);
}

TEST(Recorder, AFileThatCannotBeWrittenIsRefused) {
  EXPECT_THROW(RecordFileSink("/nonexistent/folder/record.jsonl"), std::runtime_error);
}

TEST(Recorder, ASinkThatFailsIsReportedOnceAndTheOthersGoOn) {
  TVirtualClock Clock;
  TRecorder Recorder(Clock);
  std::vector<std::string> Reports;
  std::vector<TRecordLine> Kept;
  int Tried = 0;
  Recorder.OnFailure([&](const std::string& Text) { Reports.push_back(Text); });
  Recorder.AddSink([&](const TRecordLine&) {
    ++Tried;
    throw std::runtime_error("disk full");
  });
  Recorder.AddSink([&](const TRecordLine& L) { Kept.push_back(L); });
  Recorder.User("one");
  Recorder.User("two");
  Recorder.Exit(TRunOutcome{});
  EXPECT_EQ(Reports, std::vector<std::string>{"disk full"});
  EXPECT_EQ(Recorder.Failure(), "disk full");
  EXPECT_EQ(Tried, 1) << "a failed sink gets no further lines";
  EXPECT_EQ(Kept.size(), 3U);
}

TEST(Recorder, AFullDiskFailsTheFileSinkAtTheFirstLine) {
  TVirtualClock Clock;
  TRecorder Recorder(Clock);
  Recorder.AddSink(RecordFileSink("/dev/full"));
  Recorder.User("lost");
  EXPECT_THAT(Recorder.Failure(), ::testing::HasSubstr("/dev/full could not be written"));
}

}  // namespace
}  // namespace solvane::engine
