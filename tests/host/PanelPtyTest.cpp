// The live panel on a real pseudo-terminal of 80x24: the instruction stays on
// screen while the check waits for the engineer, and the last screen tells the
// outcome.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* ClearScreen = "\033[H\033[2J";

// The program on the slave side of a pseudo-terminal of the given size.
class TPtyProgram {
 public:
  TPtyProgram(const std::vector<std::string>& Args, unsigned short Columns, unsigned short Rows) {
    winsize Size{};
    Size.ws_col = Columns;
    Size.ws_row = Rows;
    FPid = forkpty(&FMaster, nullptr, nullptr, &Size);
    if (FPid == 0) {
      std::vector<char*> Argv = {const_cast<char*>(SOLVANE_HOST_PROGRAM)};
      for (const auto& A : Args) {
        Argv.push_back(const_cast<char*>(A.c_str()));
      }
      Argv.push_back(nullptr);
      execv(SOLVANE_HOST_PROGRAM, Argv.data());
      _exit(127);
    }
  }
  ~TPtyProgram() {
    if (FPid > 0 && !FReaped) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FMaster >= 0) {
      close(FMaster);
    }
  }
  TPtyProgram(const TPtyProgram&) = delete;
  TPtyProgram& operator=(const TPtyProgram&) = delete;

  // Reads until the latest screen shows everything Wanted; false when the
  // program ended or a generous minute passed first.
  bool ReadUntil(const std::vector<std::string>& Wanted) {
    const auto Give = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Shows(Wanted)) {
      pollfd Fd{FMaster, POLLIN, 0};
      if (std::chrono::steady_clock::now() > Give || poll(&Fd, 1, 1000) < 0) {
        return false;
      }
      char Buffer[4096];
      if ((Fd.revents & (POLLIN | POLLHUP)) != 0) {
        const auto N = read(FMaster, Buffer, sizeof Buffer);
        if (N <= 0) {
          return Shows(Wanted);
        }
        FOutput.append(Buffer, static_cast<std::size_t>(N));
      }
    }
    return true;
  }
  void Type(const std::string& Keys) {
    ASSERT_EQ(write(FMaster, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size()));
  }
  int Wait() {
    int Status = 0;
    waitpid(FPid, &Status, 0);
    FReaped = true;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  bool Shows(const std::vector<std::string>& Wanted) const {
    const std::string Screen = LatestScreen();
    return std::all_of(Wanted.begin(), Wanted.end(),
                       [&](const std::string& W) { return Screen.find(W) != std::string::npos; });
  }
  // The last screen drawn, without colours.
  std::string LatestScreen() const {
    const auto Start = FOutput.rfind(ClearScreen);
    const std::string Screen = Start == std::string::npos
                                   ? FOutput
                                   : FOutput.substr(Start + std::string(ClearScreen).size());
    return std::regex_replace(Screen, std::regex("\033\\[[0-9;]*m"), "");
  }

 private:
  int FMaster = -1;
  pid_t FPid = -1;
  bool FReaped = false;
  std::string FOutput;
};

int LineCount(const std::string& Screen) {
  return static_cast<int>(std::count(Screen.begin(), Screen.end(), '\n')) + 1;
}

TEST(PanelPty, OnEightyByTwentyFourTheInstructionStaysVisible) {
  TPtyProgram Program({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
                       "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json")},
                      80, 24);
  ASSERT_TRUE(Program.ReadUntil({"also:", "\n> ", "Instruction: The press"}))
      << Program.LatestScreen();
  const std::string Asking = Program.LatestScreen();
  EXPECT_THAT(Asking, HasSubstr("Instruction: The press stands at the nominal switching"));
  EXPECT_THAT(Asking, HasSubstr("1.2.2 Adjust Z Light Barrier"));
  EXPECT_THAT(Asking, HasSubstr("zscrew:N"));
  EXPECT_LE(LineCount(Asking), 24);

  // Cursor keys and a half-typed word never reach the screen as text; the typed
  // answer survives the redraws.
  Program.Type("\033[A\033[Den");
  ASSERT_TRUE(Program.ReadUntil({"> en"}));
  EXPECT_THAT(Program.LatestScreen(), Not(HasSubstr("[A")));
  Program.Type("d\r");
  ASSERT_TRUE(Program.ReadUntil({"== ENDED", "record:"})) << Program.LatestScreen();
  const std::string Last = Program.LatestScreen();
  EXPECT_THAT(Last, HasSubstr("Instruction: "));
  EXPECT_THAT(Last, Not(HasSubstr("Status: running")));
  EXPECT_THAT(Last, Not(HasSubstr("? ")));
  EXPECT_EQ(Program.Wait(), 2);
}

}  // namespace
}  // namespace solvane::test
