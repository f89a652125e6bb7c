// The plate barcode check driven by the engineer on its worker thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks/motion/CheckMwpBarcode.h"
#include "tests/support/Awaiting.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CheckMwpBarcodeRun : public ::testing::Test {
 protected:
  CheckMwpBarcodeRun() {
    H.Texts.Set(1211, 4, "Nothing read.");
    H.Texts.Set(1211, 5, "Test barcode read.");
    H.Texts.Set(1211, 6, "Another barcode read.");
    H.Texts.Set(1211, 7, "Test another plate?");
    H.Link.Reply("TModuleScanner.SoftwareRelease", ToLinkReply(TSoftwareReleaseReply{"3.07"}));
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates",
                 ToLinkReply(TInstrumentStatesReply{}.WithLoadingState(2)));
  }

  // The scanner reads these barcodes at the drawer's closings, in order.
  void ScanAtClosings(const std::vector<std::string>& Barcodes) {
    std::vector<TLinkReply> Replies;
    for (const auto& B : Barcodes) {
      Replies.push_back(ToLinkReply(TLastReadReply{B}));
    }
    H.Link.ReplySequence("TModuleScanner.GetLastRead", Replies);
  }

  // Starts the check and answers each question it asks with the next answer
  // ("next", "yes", "no"; "end" ends the check), then waits for its end.
  void Run(const std::vector<std::string>& Answers) {
    ASSERT_TRUE(Check->Start());
    for (std::size_t I = 0; I < Answers.size(); ++I) {
      AwaitPrompts(H.Log, I + 1);
      const auto& A = Answers[I];
      if (A == "next") {
        Check->PressNext();
      } else if (A == "end") {
        Check->Terminate();
      } else {
        Check->AnswerYesNo(A == "yes");
      }
    }
    Check->WaitFinished();
  }

  TCheckHarness H;
  std::unique_ptr<TCheckMwpBarcode, TCheckDeleterOf<TCheckMwpBarcode>> Check =
      H.Make<TCheckMwpBarcode>(1211);
};

TEST_F(CheckMwpBarcodeRun, ReadsTheReleaseThenShowsTheBarcodeReadAtTheClosing) {
  ScanAtClosings({"$$Z"});
  Run({"next", "no"});

  EXPECT_THAT(H.Link.CallTexts(),
              ElementsAre("TModuleResourceServer.InitModules(true, true, false, false, false, "
                          "false, 30)",
                          "TModuleScanner.SoftwareRelease(5, 30)", "TModuleLoading.Unload(30)",
                          "TModuleLoading.Load(30)", "TModuleScanner.GetLastRead(30)"));
  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre("instruction 10", "notify OutputValue2=3.07", "instruction 1", "instruction 2",
                  "prompt next", "instruction 3", "notify OutputValue1=$$Z",
                  "user Test barcode read. Test another plate?", "prompt yesno", "done passed"));
  EXPECT_DOUBLE_EQ(H.Clock.Now(), 2000);
}

TEST_F(CheckMwpBarcodeRun, JudgesTheLastBarcodeAndTakesAnyOtherPlateOutBeforePassing) {
  struct TCase {
    const char* Barcode;
    const char* Verdict;
  };
  const TCase Cases[] = {
      {"", "user Nothing read. Test another plate?"},
      {"4711", "user Another barcode read. Test another plate?"},
      {"$$z", "user Another barcode read. Test another plate?"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string("barcode \"") + C.Barcode + "\"");
    H.Log.Clear();
    ScanAtClosings({C.Barcode});
    Run({"next", "no", "next"});

    const auto Lines = H.Log.Lines();
    const std::string Shown = std::string("notify OutputValue1=") + C.Barcode;
    ASSERT_EQ(Lines.size(), 15u);
    EXPECT_THAT(std::vector(Lines.begin() + 6, Lines.end()),
                ElementsAre(Shown, C.Verdict, "prompt yesno", "instruction 1", Shown,
                            "instruction 8", "prompt next", "instruction 3", "done passed"));
  }
  const auto Calls = H.Link.CallTexts();
  // The drawer opens for the plate to be taken out, then closes once more.
  EXPECT_THAT(std::vector(Calls.end() - 5, Calls.end()),
              ElementsAre("TModuleLoading.Load(30)", "TModuleScanner.GetLastRead(30)",
                          "TModuleLoading.Unload(30)", "TModuleScanner.GetLastRead(30)",
                          "TModuleLoading.Load(30)"));
}

TEST_F(CheckMwpBarcodeRun, EveryAnswerButNoRepeatsThePlateCycle) {
  ScanAtClosings({"4711", "", "$$Z"});
  Run({"next", "yes", "next", "yes", "next", "no"});

  EXPECT_EQ(H.Link.CountOf("TModuleLoading.Unload"), 3);
  EXPECT_EQ(H.Link.CountOf("TModuleLoading.Load"), 3);
  EXPECT_THAT(
      H.Log.Lines("notify OutputValue1"),
      ElementsAre("notify OutputValue1=4711", "notify OutputValue1=", "notify OutputValue1=$$Z"));
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done passed"));
}

TEST_F(CheckMwpBarcodeRun, AScannerWithoutReleaseFailsAfterTheConfirmationWithoutMovingTheDrawer) {
  H.Link.Reply("TModuleScanner.SoftwareRelease", ToLinkReply(TSoftwareReleaseReply{""}));
  Run({"next"});

  EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 10", "notify OutputValue2=", "instruction 9",
                                         "prompt next", "done failed"));
  EXPECT_EQ(H.Link.CountOf("TModuleLoading.Unload"), 0);
}

TEST_F(CheckMwpBarcodeRun, EndingTheCheckAtAQuestionStopsItWithoutAVerdict) {
  ScanAtClosings({"$$Z"});
  Run({"next", "end"});

  EXPECT_THAT(H.Log.Lines("done"), IsEmpty());
  EXPECT_EQ(H.Link.CallTexts().back(), "TModuleScanner.GetLastRead(30)");
}

}  // namespace
}  // namespace solvane::test
