// The job's worker thread and its waits on the engineer and the clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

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

void AwaitPrompts(const TEventLog& Log, std::size_t Count) {
  while (Log.Lines("prompt").size() < Count) {
    std::this_thread::yield();
  }
}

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
}

TEST(Job, TearingDownEndsAMandatedWaitWithoutAVerdict) {
  TCheckHarness H(false);
  auto Check = H.Make<TSleepingCheck>(1);
  Check->InitCheck();  // starts itself
  while (H.Clock.TimedWaiters() == 0) {
    std::this_thread::yield();
  }
  Check->Abort();
  EXPECT_FALSE(Check->Running());
  EXPECT_TRUE(H.Log.Lines().empty());
}

TEST(Job, AMandatedWaitLastsItsClockTime) {
  TCheckHarness H(false);
  auto Check = H.Make<TSleepingCheck>(1);
  Check->InitCheck();
  while (H.Clock.TimedWaiters() == 0) {
    std::this_thread::yield();
  }
  H.Clock.Advance(16799);
  EXPECT_TRUE(Check->Running());
  H.Clock.Advance(1);
  Check->WaitFinished();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 50 woke", "done passed"));
}

}  // namespace
}  // namespace solvane::test
