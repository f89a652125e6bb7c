// What a command does to its response, asynchronous answers across time-outs,
// CheckResponse without a name, and the commands a job refuses once ended.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "checks/thermal/CheckPowerSupply.h"
#include "platform/instrument/AsyncAnswers.h"
#include "platform/jobs/Filters.h"
#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

static_assert(!std::is_destructible_v<TCheckPowerSupply>,
              "a check is torn down by its deleter only");

// Reads the cover temperature into the job's response and traces it.
class TReadingCheck : public TOrbCheckBase {
 public:
  using TOrbCheckBase::TOrbCheckBase;
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    CtrlBlockThermoCycler.GetCoverTemp(Response(), DefaultTimeOut);
    AddTraceEntry(50, "cover " + std::to_string(Response().Int("CoverTemp")));
  }
  using TOrbCheckBase::CheckResponse;

 protected:
  ~TReadingCheck() override = default;
};

TLinkReply CoverTemp(std::int64_t Value, bool Error = false) {
  TLinkReply R;
  R.Common = {Error, Error ? 7 : 0, Error ? "sensor open" : ""};
  R.Set("CoverTemp", Value);
  return R;
}

TEST(Command, AResponseOfItsOwnUntilTheHostHandsOneOver) {
  TCheckHarness H;
  H.Link.Reply("TCtrlBlockThermoCycler.GetCoverTemp", CoverTemp(4200));
  auto Check = MakeCheckOf<TReadingCheck>(1, H.Context);  // no SetResponseObject
  Check->Attach(&H.Log);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 50 cover 4200"));

  TResponseObject Given;
  Check->SetResponseObject(&Given);
  Check->Execute();
  EXPECT_EQ(Given.Int("CoverTemp"), 4200);
}

TEST(Command, ARaisingCommandLeavesNothingOfTheEarlierAnswer) {
  TCheckHarness H;
  H.Link.Reply("TCtrlBlockThermoCycler.GetCoverTemp", CoverTemp(4200, true));
  H.Link.Raise("TCtrlBlockThermoCycler.ThermoBlockOn", "link down");
  auto Check = H.Make<TReadingCheck>(1);
  Check->CtrlBlockThermoCycler.GetCoverTemp(H.Response, DefaultTimeOut);
  ASSERT_TRUE(H.Response.Common.ErrorFlag);

  EXPECT_THROW(
      Check->CtrlBlockThermoCycler.ThermoBlockOn(100, 4200, 0, 1, 0, H.Response, DefaultTimeOut),
      ECommandError);
  EXPECT_FALSE(H.Response.Common.ErrorFlag);
  EXPECT_EQ(H.Response.Common.ErrorCode, 0);
  EXPECT_THAT(H.Response.Fields(), IsEmpty());
  EXPECT_EQ(H.Response.Command(), "");
}

TEST(Command, CheckResponseWithoutANameNamesNoCommand) {
  TCheckHarness H;
  auto Check = H.Make<TReadingCheck>(1);
  const TCommonResp Failed{true, 7, "sensor open"};
  EXPECT_FALSE(Check->CheckResponse(Failed, ""));
  EXPECT_FALSE(Check->CheckResponse(Failed, "GetCoverTemp"));
  EXPECT_TRUE(Check->CheckResponse(TCommonResp{}, ""));
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("trace 100 A command failed: sensor open (error 7)",
                          "trace 100 Command \"GetCoverTemp\" failed: sensor open (error 7)"));
}

TEST(Command, AResponseReferringToAnObjectIsOfTheReferenceType) {
  auto Filters = std::make_shared<TOrbFilters>();
  Filters->FilterSetName = "edited";
  TResponseObject Referring(Filters);
  EXPECT_TRUE(Referring.IsReferenceType());
  EXPECT_EQ(Referring.ObjectAs<TOrbFilters>(), Filters);
  EXPECT_EQ(Referring.ObjectAs<TOrbFilter>(), nullptr);

  TResponseObject Plain;
  EXPECT_FALSE(Plain.IsReferenceType());
  // An answer replaces the reference.
  Referring.Assign("TModuleResourceServer.GetFilters", TLinkReply{});
  EXPECT_FALSE(Referring.IsReferenceType());
}

TEST(Command, AnAnswerArrivingAfterATimeOutGoesToTheNextWait) {
  TCheckHarness H;  // the clock jumps to whatever a wait waits for
  H.Link.AnswerAfter("TModuleLoading.PressAsync", 2500);
  H.Link.Respond("TModuleLoading.PressAsync",
                 [](const TLinkArgs&, int) { return TLinkReply().Set("Done", true); });
  auto Check = H.Make<TReadingCheck>(1);
  const int Id = Check->ModuleLoading.PressAsync();

  H.Response.Assign("earlier", CoverTemp(1));
  EXPECT_THROW(Check->WaitForResponse(H.Response, Id, 1), ECommandTimeOut);
  EXPECT_THAT(H.Response.Fields(), IsEmpty());  // polling sees an empty response
  EXPECT_THROW(Check->WaitForResponse(H.Response, Id, 1), ECommandTimeOut);
  Check->WaitForResponse(H.Response, Id, 1);
  EXPECT_TRUE(H.Response.Bool("Done"));
  EXPECT_EQ(H.Clock.Now(), 2500);  // two polls of 1 s, then the answer at 2.5 s
  // Collected: a further wait for it has nothing to wait for.
  EXPECT_THROW(Check->WaitForResponse(H.Response, Id, 1), ECommandError);
  EXPECT_EQ(H.Link.PendingAnswers(), 0u);
}

TEST(Command, AnswersNobodyWaitsForAreKeptUpToABound) {
  TVirtualClock Clock;
  TAsyncAnswers Answers(Clock);
  int Last = 0;
  for (std::size_t I = 0; I < TAsyncAnswers::Capacity + 10; ++I) {
    Last = Answers.Add("TModuleLamp.SwitchOnAsync", TLinkReply().Set("N", std::int64_t(I)), 0);
  }
  EXPECT_EQ(Answers.Size(), TAsyncAnswers::Capacity);
  EXPECT_THROW(Answers.Wait(1, 1, {}), ECommandError);  // the oldest went first
  EXPECT_EQ(std::get<std::int64_t>(Answers.Wait(Last, 1, {}).Fields.at(0).second),
            static_cast<std::int64_t>(TAsyncAnswers::Capacity + 9));
}

// After the engineer's go: a reading, then a drawer move; a pause of the status
// polling brackets both.
class TMovingCheck : public TOrbCheckBase {
 public:
  using TOrbCheckBase::TOrbCheckBase;
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    TStatusMapperPause Pause(*this);
    WaitForNextStep();
    CtrlDcMotors.GetLBPort(Response(), DefaultTimeOut);
    CtrlDcMotors.MovePosAbsNoVA(AxisX, 1000, 0, Response(), DefaultTimeOut);
    AddTraceEntry(50, "moved");
  }
  void ResetCheck() override {
    TOrbCheckBase::ResetCheck();
    CtrlDcMotors.InitMotorLightswitch(AxisX, Response(), DefaultTimeOut);
  }

 protected:
  ~TMovingCheck() override = default;
};

TEST(Command, OnceEndedTheWorkerSendsNoMotionButResetCheckDoes) {
  TCheckHarness H;
  auto Check = H.Make<TMovingCheck>(1);
  TScriptedEngineer Engineer(*Check, {});  // ends the check at its first question
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("prompt next"));
  EXPECT_FALSE(Check->StatusMapperPaused());  // the pause ended as the worker unwound
  Check->Reset();
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlDcMotors.GetLBPort(30)",
                                              "TCtrlDcMotors.InitMotorLightswitch(0, 30)"));
}

TEST(Command, AnEngineerWhoGoesOnLetsTheWorkerMove) {
  TCheckHarness H;
  auto Check = H.Make<TMovingCheck>(1);
  TScriptedEngineer Engineer(*Check, {"next"});
  Check->Execute();
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlDcMotors.GetLBPort(30)",
                                              "TCtrlDcMotors.MovePosAbsNoVA(0, 1000, 0, 30)"));
  EXPECT_THAT(H.Log.Lines("trace"), ElementsAre("trace 50 moved"));
}

}  // namespace
}  // namespace solvane::test
