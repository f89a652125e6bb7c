// The job's worker thread and its waits on the engineer and the clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/support/Awaiting.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

// Asks the engineer each kind of question and reports the answers as traces.
class TAskingCheck : public TOrbCheckBase {
 public:
  using TOrbCheckBase::TOrbCheckBase;
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    WaitForNextStep();
    AddTraceEntry(50, "next " + std::string(Terminated() ? "ended" : "pressed"));
    AddTraceEntry(50, "decision " + std::to_string(WaitForYesNoDecision()));
    AddTraceEntry(50, "button " + std::to_string(WaitForSelection()));
    CheckDone(true);
  }

 protected:
  ~TAskingCheck() override = default;
};

// Sleeps for a long mandated wait.
class TSleepingCheck : public TOrbCheckBase {
 public:
  using TOrbCheckBase::TOrbCheckBase;
  void InitCheck() override {
    TOrbCheckBase::InitCheck();
    AutoExecute();
  }
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    Sleep(16800);
    AddTraceEntry(50, "woke");
    CheckDone(true);
  }

 protected:
  ~TSleepingCheck() override = default;
};

// Polls for the next step, then goes on only when the engineer did.
class TPollingCheck : public TOrbCheckBase {
 public:
  using TOrbCheckBase::TOrbCheckBase;
  void ExecuteCheck() override {
    const int Signal = NextStepSignal;
    TOrbCheckBase::ExecuteCheck();
    NextStepSignal = Signal;
    AddTraceEntry(50, PollNextStep(500) ? "went on" : "ended");
    LeaveIfTerminated();
    AddTraceEntry(50, "next step");
    CheckDone(true);
  }

 protected:
  ~TPollingCheck() override = default;
};

TEST(Job, TheEngineerAnswersEachKindOfQuestion) {
  TCheckHarness H;
  auto Check = H.Make<TAskingCheck>(1);
  ASSERT_TRUE(Check->Start());
  AwaitPrompts(H.Log, 1);
  Check->PressNext();
  AwaitPrompts(H.Log, 2);
  Check->PressButton(5);  // not a yes/no answer: ignored
  Check->AnswerYesNo(false);
  AwaitPrompts(H.Log, 3);
  Check->PressButton(7);
  Check->WaitFinished();

  EXPECT_THAT(H.Log.Lines(), ElementsAre("prompt next", "trace 50 next pressed", "prompt yesno",
                                         "trace 50 decision 3", "prompt selection",
                                         "trace 50 button 7", "done passed"));
  EXPECT_EQ(Check->NextStepSignal, 1);
}

TEST(Job, EndingTheCheckReleasesEveryWaitWithoutADecision) {
  TCheckHarness H;
  auto Check = H.Make<TAskingCheck>(1);
  Check->Start();
  AwaitPrompts(H.Log, 1);
  Check->Terminate();
  Check->WaitFinished();
  EXPECT_THAT(H.Log.Lines("trace"),
              ElementsAre("trace 50 next ended", "trace 50 decision 0", "trace 50 button 0"));
  EXPECT_THAT(H.Log.Lines("prompt"), ElementsAre("prompt next")) << "an ended check asks nothing";
}

TEST(Job, PollingForTheNextStepEndsOnTheSignalOrOnTheEnd) {
  {
    TCheckHarness H;
    auto Check = H.Make<TPollingCheck>(1);
    Check->NextStepSignal = 1;
    Check->Execute();
    EXPECT_THAT(H.Log.Lines(),
                ElementsAre("trace 50 went on", "trace 50 next step", "done passed"));
    EXPECT_EQ(H.Clock.Now(), 0);
  }
  {
    TCheckHarness H;
    auto Check = H.Make<TPollingCheck>(1);
    Check->Terminate();
    Check->Execute();
    // The ended check leaves its procedure quietly: no verdict, no failure.
    EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 50 ended"));
    EXPECT_FALSE(Check->HasVerdict());
  }
}

TEST(Job, TearingDownEndsAMandatedWaitWithoutAVerdict) {
  TCheckHarness H(false);
  auto Check = H.Make<TSleepingCheck>(1);
  Check->InitCheck();  // starts itself
  AwaitSleepers(H.Clock, 1);
  Check->Abort();
  EXPECT_FALSE(Check->Running());
  EXPECT_TRUE(H.Log.Lines().empty());
}

TEST(Job, AMandatedWaitLastsItsClockTime) {
  TCheckHarness H(false);
  auto Check = H.Make<TSleepingCheck>(1);
  Check->InitCheck();
  AwaitSleepers(H.Clock, 1);
  H.Clock.Advance(16799);
  EXPECT_TRUE(Check->Running());
  H.Clock.Advance(1);
  Check->WaitFinished();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 50 woke", "done passed"));
}

// Runs its programme regardless of the engineer: a reading every second. Its
// reset switches the block off and leaves a reading timer running.
class TProgrammeCheck : public TOrbCheckBase {
 public:
  TProgrammeCheck(int Number, TJobContext& Context)
      : TOrbCheckBase(Number, Context),
        ReadTimer(std::make_unique<TTimer>(Context.Ui, 1000, [this] { Read(); })) {}
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    while (true) {
      CtrlBlockThermoCycler.GetCoverTemp(Response(), DefaultTimeOut);
      Sleep(1000);
    }
  }
  void ResetCheck() override {
    TOrbCheckBase::ResetCheck();
    CtrlBlockThermoCycler.ThermoBlockOff(Response(), DefaultTimeOut);
    ReadTimer->SetEnabled(true);
  }
  void Read() {
    try {
      TResponseObject R;
      CtrlBlockThermoCycler.GetInternalState(R, DefaultTimeOut);
    } catch (const EJobAborted&) {
      // A teardown ended the reading.
    }
  }
  std::unique_ptr<TTimer> ReadTimer;

 protected:
  ~TProgrammeCheck() override { ReadTimer.reset(); }
};

TEST(Job, OnceTheResetBeginsTheEndedRunSendsNothingButTimersAndALaterRunDo) {
  TCheckHarness H(false);
  auto Check = H.Make<TProgrammeCheck>(1);
  Check->Start();
  AwaitSleepers(H.Clock, 1);
  Check->Terminate();
  Check->Reset();  // ends the worker's sleep; its next command would be refused
  Check->WaitFinished();
  H.Clock.Advance(1000);
  H.Ui.RunDue();  // the timer the reset left running still reads
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlBlockThermoCycler.GetCoverTemp(30)",
                                              "TCtrlBlockThermoCycler.ThermoBlockOff(30)",
                                              "TCtrlBlockThermoCycler.GetInternalState(30)"));
  EXPECT_THAT(H.Log.Lines(), testing::IsEmpty());  // no failure reported

  Check->ReadTimer->SetEnabled(false);
  ASSERT_TRUE(Check->Start());  // a repeat starts re-armed
  AwaitSleepers(H.Clock, 1);
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetCoverTemp"), 2);
}

TEST(Job, TearingDownWhileATimerCommandsIsSafe) {
  TCheckHarness H(true);
  auto Check = H.Make<TProgrammeCheck>(1);
  Check->ReadTimer->SetInterval(1);
  Check->ReadTimer->SetEnabled(true);
  std::jthread Ui([&](std::stop_token Stop) { H.Ui.Run(Stop); });
  // Each teardown replaces what ends the timer's waits while the timer commands.
  while (H.Link.CountOf("TCtrlBlockThermoCycler.GetInternalState") < 20) {
    Check->Abort();
  }
  Check->ReadTimer->SetEnabled(false);
}

// A sub-check that sleeps long, then asks yes or no.
class TSlowSubCheck : public TOrbCheckBase {
 public:
  using TOrbCheckBase::TOrbCheckBase;
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    AddTraceEntry(50, JobName + " sleeping");
    Sleep(60000);
    AddTraceEntry(50, JobName + " decision " + std::to_string(WaitForYesNoDecision()));
    CheckDone(true);
  }

 protected:
  ~TSlowSubCheck() override = default;
};

// Runs two sub-checks and shows a line for each.
class TCompositeCheck : public TOrbCheckBase {
 public:
  TCompositeCheck(int Number, TJobContext& Context)
      : TOrbCheckBase(Number, Context),
        First(CreateSubCheck<TSlowSubCheck>(2204, "first")),
        Second(CreateSubCheck<TSlowSubCheck>(2209, "second")) {}
  void ExecuteCheck() override {
    TOrbCheckBase::ExecuteCheck();
    const bool A = RunSubCheck(*First);
    Notify("OutputValue1", A ? "Passed" : "Failed");
    const bool B = RunSubCheck(*Second);
    Notify("OutputValue2", B ? "Passed" : "Failed");
    CheckDone(A && B);
  }
  TCheckPtrOf<TSlowSubCheck> First;
  TCheckPtrOf<TSlowSubCheck> Second;

 protected:
  ~TCompositeCheck() override = default;
};

TEST(Job, ACompositeRunsItsSubChecksAndItsObserversSeeThem) {
  TCheckHarness H(false);
  auto Check = H.Make<TCompositeCheck>(5);
  Check->Start();
  AwaitSleepers(H.Clock, 1);
  H.Clock.Advance(60000);
  AwaitPrompts(H.Log, 1);
  Check->AnswerYesNo(true);  // reaches the sub-check that asks
  AwaitSleepers(H.Clock, 1);
  Check->Terminate();  // ends the second one's question before it is asked
  H.Clock.Advance(60000);
  Check->WaitFinished();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 50 first sleeping", "prompt yesno",
                                         "trace 50 first decision 2", "notify OutputValue1=Passed",
                                         "trace 50 second sleeping", "trace 50 second decision 0",
                                         "notify OutputValue2=Passed", "done passed"));
}

TEST(Job, EndingOrTearingDownACompositeReachesASleepingSubCheck) {
  for (const bool TearDown : {false, true}) {
    TCheckHarness H(false);
    auto Check = H.Make<TCompositeCheck>(5);
    Check->Start();
    AwaitSleepers(H.Clock, 1);
    Check->Terminate();
    TearDown ? Check->Abort() : Check->Reset();
    Check->WaitFinished();
    EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 50 first sleeping")) << TearDown;
    EXPECT_FALSE(Check->First->Running());
  }
}

}  // namespace
}  // namespace solvane::test
