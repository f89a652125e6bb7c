// A signal while the check prepares ends its commands' waits; after that it
// leaves them alone.

#include "engine/PrepareCutOff.h"

#include <gtest/gtest.h>

#include <thread>

namespace solvane::engine {
namespace {

TEST(PrepareCutOff, ASignalWhileTheCheckPreparesEndsItsWaits) {
  TPrepareCutOff CutOff;
  const std::stop_token Token = CutOff.Token();
  EXPECT_FALSE(Token.stop_requested());

  CutOff.CutOff();

  EXPECT_TRUE(Token.stop_requested());
  int Ended = 0;
  CutOff.End([&] { ++Ended; });
  EXPECT_EQ(Ended, 1);
}

TEST(PrepareCutOff, ASignalOncePreparingIsOverLeavesTheWaitsAlone) {
  TPrepareCutOff CutOff;
  bool StopAtEnd = true;
  CutOff.End([&] { StopAtEnd = CutOff.Token().stop_requested(); });

  CutOff.CutOff();

  EXPECT_FALSE(StopAtEnd);
  EXPECT_FALSE(CutOff.Token().stop_requested());
}

// A signal from another thread as preparing ends comes either before the end,
// seen by it, or after it, not at all: never between the two.
TEST(PrepareCutOff, ASignalAsPreparingEndsComesWhollyBeforeOrNotAtAll) {
  for (int Round = 0; Round < 200; ++Round) {
    TPrepareCutOff CutOff;
    bool SeenAtEnd = false;
    std::jthread Signal([&] { CutOff.CutOff(); });
    CutOff.End([&] { SeenAtEnd = CutOff.Token().stop_requested(); });
    Signal.join();
    EXPECT_EQ(CutOff.Token().stop_requested(), SeenAtEnd) << Round;
  }
}

}  // namespace
}  // namespace solvane::engine
