// The services a check reaches through its job context: the test-parameter
// store, the message service and the high-resolution performance counter; and
// the records the framework keeps for checks (flat-field table, acquisitions).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/jobs/Acquisition.h"
#include "platform/jobs/FlatField.h"
#include "platform/jobs/MessageService.h"
#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/Parameters.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TParameterStore Store(const char* Json) {
  return ParseParameterStore(nlohmann::json::parse(Json), "parameters.json");
}

// A parameter set as the checks write them: its parameters use the set's one handler.
class THotPixelSet : public TTestParameters {
 public:
  THotPixelSet(int Number, const TJobContext& Context)
      : TTestParameters(Number, Context),
        MaxNumberOfHotPixels(TParameter::CreateParameter("MaxNumberOfHotPixels", 0, 180, "")) {}
  bool ReadFromXml() override { return ParameterHandler.LoadParameter(*MaxNumberOfHotPixels); }
  std::unique_ptr<TParameter> MaxNumberOfHotPixels;
};

TEST(ParameterStore, AParameterSetFindsItsEntryByCheckNumberThroughTheJobContext) {
  const TParameterStore S = Store(R"({"description":"x",
      "2210":{"MaxNumberOfHotPixels":{"lower":1,"upper":150,"value":3}},
      "2204":{"MaxNumberOfHotPixels":{"upper":7}}})");
  TCheckHarness H;
  H.Context.ParameterStore = &S;

  THotPixelSet Found(2210, H.Context);
  EXPECT_TRUE(Found.ReadFromXml());
  EXPECT_EQ(Found.MaxNumberOfHotPixels->LowerLimit(), 1);
  EXPECT_EQ(Found.MaxNumberOfHotPixels->UpperLimit(), 150);
  EXPECT_EQ(Found.MaxNumberOfHotPixels->GetValue(), 3);

  THotPixelSet Absent(2211, H.Context);  // no entry for this check: the created values stay
  EXPECT_FALSE(Absent.ReadFromXml());
  EXPECT_EQ(Absent.MaxNumberOfHotPixels->UpperLimit(), 180);
  EXPECT_EQ(Absent.MaxNumberOfHotPixels->GetValue(), 0);
}

TEST(ParameterStore, WithoutAStoreEveryParameterKeepsItsCreatedValues) {
  TCheckHarness H;
  THotPixelSet Set(2210, H.Context);
  EXPECT_FALSE(Set.ReadFromXml());
  EXPECT_EQ(Set.MaxNumberOfHotPixels->UpperLimit(), 180);
}

TEST(ParameterStore, AnEntryGivesOnlyWhatItNames) {
  const TParameterStore S = Store(R"({"2204":{"MaxDarkFilterRefValue":{"upper":8}}})");
  auto P = TParameter::CreateParameter("MaxDarkFilterRefValue", 0, 5, "");
  P->SetValue(2);
  EXPECT_TRUE(TParameterHandler(2204, &S).LoadParameter(*P));
  EXPECT_EQ(P->LowerLimit(), 0);
  EXPECT_EQ(P->UpperLimit(), 8);
  EXPECT_EQ(P->GetValue(), 2);
  auto Other = TParameter::CreateParameter("Other", 0, 5, "");
  EXPECT_FALSE(TParameterHandler(2204, &S).LoadParameter(*Other));
}

struct TMalformedStore {
  const char* Name;
  const char* Json;
  const char* Message;
};

class MalformedParameterFile : public ::testing::TestWithParam<TMalformedStore> {};

TEST_P(MalformedParameterFile, IsRefusedNamingTheField) {
  EXPECT_THAT([&] { Store(GetParam().Json); },
              ::testing::ThrowsMessage<EParameterFileError>(HasSubstr(GetParam().Message)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedParameterFile,
    ::testing::Values(
        TMalformedStore{"NotAnObject", "[]", "parameters.json: expected an object"},
        TMalformedStore{"KeyNotACheckNumber", R"({"hot":{}})", "\"hot\": expected a check number"},
        TMalformedStore{"NegativeCheckNumber", R"({"-5":{}})", "\"-5\": expected a check number"},
        TMalformedStore{"CheckNotAnObject", R"({"2210":5})", "2210: expected an object"},
        TMalformedStore{"ParameterNotAnObject", R"({"2210":{"Max":5}})", "2210.Max: expected"},
        TMalformedStore{"LimitNotANumber", R"({"2210":{"Max":{"upper":"5"}}})",
                        "2210.Max.upper: expected a number"},
        TMalformedStore{"UnknownField", R"({"2210":{"Max":{"maximum":5}}})",
                        "2210.Max.maximum: unknown field"},
        TMalformedStore{"LimitsCrossed", R"({"2210":{"Max":{"lower":6,"upper":5}}})",
                        "2210.Max: lower limit above upper limit"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ParameterStore, TheShippedFileHoldsTheCreatedDefaults) {
  const TParameterStore S = LoadParameterFile(SOLVANE_SOURCE_DIR "/data/parameters.json");
  auto Dark = TParameter::CreateParameter("MaxDarkFilterRefValue", 0, 5, "");
  EXPECT_TRUE(TParameterHandler(2204, &S).LoadParameter(*Dark));
  EXPECT_EQ(Dark->UpperLimit(), 5);
  auto Hot = TParameter::CreateParameter("MaxNumberOfHotPixels", 0, 180, "");
  EXPECT_TRUE(TParameterHandler(2210, &S).LoadParameter(*Hot));
  EXPECT_EQ(Hot->UpperLimit(), 180);
}

TEST(ParameterStore, AFileThatIsNotJsonOrMissingIsAnErrorNamingIt) {
  const auto File = std::filesystem::temp_directory_path() / "solvane-bad-parameters.json";
  for (const char* Text :
       {"{\"2210\": ", R"({"2210": {"MaxNumberOfHotPixels": {"upper": 1e400}}})"}) {
    std::ofstream(File, std::ios::trunc) << Text;
    EXPECT_THAT([&] { LoadParameterFile(File); },
                ::testing::ThrowsMessage<EParameterFileError>(HasSubstr("not valid JSON")))
        << Text;
  }
  std::filesystem::remove(File);
  EXPECT_THAT([&] { LoadParameterFile(File); },
              ::testing::ThrowsMessage<EParameterFileError>(HasSubstr("cannot be read")));
}

TEST(MessageService, BothOperationsReachTheObserversOfTheJobContext) {
  TCheckHarness H;
  auto& Service = TApplicationFrameworkServiceInterface::GetInstance(H.Context);
  Service.ShowMessage(640002001, 0, "Caption", {}, "640002001 Unable parse file");
  Service.ShowSecondaryMessage(640002003, 0, "Caption", {}, "640002003 Unable to load");
  Service.Detach(&H.Log);
  Service.ShowMessage(1, 0, "Caption", {}, "not seen");
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("message primary 640002001 Caption: 640002001 Unable parse file",
                          "message secondary 640002003 Caption: 640002003 Unable to load"));
}

TEST(PerformanceCounter, CountsClockTime) {
  TCheckHarness H(false);
  auto Check = H.Make<TOrbCheckBase>(2205);
  const auto Frequency = Check->PerformanceFrequency();
  ASSERT_TRUE(Frequency.has_value());
  const auto Start = Check->PerformanceCounter();
  H.Clock.Advance(3260);
  const auto End = Check->PerformanceCounter();
  ASSERT_TRUE(Start && End);
  EXPECT_DOUBLE_EQ(static_cast<double>(*End - *Start) / static_cast<double>(*Frequency), 3.26);
}

TEST(PerformanceCounter, AScaledClockMeasuresScaledTime) {
  TScaledClock Clock(10);
  TQuietOs Os(Clock);
  const auto Start = Os.PerformanceCounter(Clock);
  Clock.Sleep(1000);  // 100 ms of real time
  const auto End = Os.PerformanceCounter(Clock);
  ASSERT_TRUE(Start && End);
  EXPECT_GE(static_cast<double>(*End - *Start) / static_cast<double>(*Os.PerformanceFrequency()),
            1.0);
}

TEST(PerformanceCounter, CanBeAbsent) {
  TCheckHarness H;
  H.Os.HighResolutionCounter = false;
  auto Check = H.Make<TOrbCheckBase>(2205);
  EXPECT_EQ(Check->PerformanceFrequency(), std::nullopt);
  EXPECT_EQ(Check->PerformanceCounter(), std::nullopt);
}

// What a job reports while it is built, before anyone observes it, reaches the
// first observer to attach (up to a bound), and only that one.
TEST(Subject, ReportsBeforeTheFirstObserverAreKeptForIt) {
  TSubject Job;
  for (std::size_t I = 0; I < TSubject::HeldReports + 5; ++I) {
    Job.Notify("Built", static_cast<int>(I));
  }
  TEventLog First;
  TEventLog Second;
  Job.Attach(&First);
  Job.Attach(&Second);
  EXPECT_EQ(First.Lines().size(), TSubject::HeldReports);
  EXPECT_EQ(First.Lines().front(), "notify Built=int:0");
  EXPECT_TRUE(Second.Lines().empty());
  Job.Notify("Running", true);
  EXPECT_EQ(First.Lines().back(), "notify Running=bool:true");
  EXPECT_THAT(Second.Lines(), ElementsAre("notify Running=bool:true"));
}

TEST(FlatFieldParameter, ExpectedValuesFollowTheTableOrder) {
  TFlatFieldParameter Table(FlatFieldExtended);
  for (std::size_t I = 0; I < Table.Values.size(); ++I) {
    Table.Values[I] = static_cast<std::int32_t>(I);
  }
  EXPECT_EQ(Table.Expected(true, 0, 5), 5);
  EXPECT_EQ(Table.Expected(true, 2, 0), 6 + 6 * (2 - 1));  // "ExFlatfieldParam31"
  EXPECT_EQ(Table.Expected(false, 0, 0), 36);
  EXPECT_EQ(Table.Expected(false, 5, 5), 71);
  EXPECT_THROW(Table.Expected(false, 6, 0), std::out_of_range);
  EXPECT_THROW(TFlatFieldParameter(static_cast<TEFlatFieldType>(2)), std::invalid_argument);
}

TEST(Acquisitions, TheReadingsPerAcquisitionFollowTheBlockFormat) {
  EXPECT_EQ(TOrbCommon::GetNumberOfAcq(1), 384);
  EXPECT_EQ(TOrbCommon::GetNumberOfAcq(2), 384);
  EXPECT_EQ(TOrbCommon::GetNumberOfAcq(3), 96);
  EXPECT_EQ(TOrbCommon::GetNumberOfAcq(4), 384);
  EXPECT_EQ(TOrbCommon::GetNumberOfAcq(5), 96);
  EXPECT_EQ(TOrbCommon::GetNumberOfAcq(0), 0);
  EXPECT_EQ(TAcquisitionData(96).Readings.size(), 96u);
  EXPECT_THAT(TAcquisitionData(-1).Readings, IsEmpty());
}

}  // namespace
}  // namespace solvane::test
