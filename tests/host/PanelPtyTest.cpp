// The live panel on a real pseudo-terminal: the instruction stays on screen
// while the check waits for the engineer, the panel is redrawn in place on the
// alternate screen, and the last screen tells the outcome on the normal screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/HostProcess.h"
#include "tests/support/ScreenCodes.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a terminal makes of the program's output: the normal screen as the text
// written to it, the alternate screen as a grid of cells the panel addresses.
class TScreenModel {
 public:
  TScreenModel(const std::string& Output, std::vector<std::pair<std::size_t, winsize>> Sizes)
      : FSizes(std::move(Sizes)) {
    for (std::size_t I = 0; I < Output.size();) {
      while (FNextSize < FSizes.size() && FSizes[FNextSize].first <= I) {
        Resize(FSizes[FNextSize++].second);
      }
      I = Output[I] == '\033' ? Escape(Output, I) : Put(Output, I);
    }
  }
  bool OnAlternate() const { return FAlternate; }
  const std::string& Normal() const { return FNormal; }
  // The grid's rows, blanks at their ends left out.
  std::string Alternate() const {
    std::string Text;
    for (const auto& Row : FGrid) {
      std::string Line;
      for (const auto& Cell : Row) {
        Line += Cell;
      }
      Text += Line.substr(0, Line.find_last_not_of(' ') + 1) + "\n";
    }
    return Text;
  }

 private:
  void Resize(const winsize& Size) {
    FGrid.assign(Size.ws_row, std::vector<std::string>(Size.ws_col, " "));
    FRow = FColumn = 0;
  }
  void Erase(std::size_t Row, std::size_t From) {
    for (std::size_t C = From; Row < FGrid.size() && C < FGrid[Row].size(); ++C) {
      FGrid[Row][C] = " ";
    }
  }
  // A control sequence at I; returns where the next byte is.
  std::size_t Escape(const std::string& S, std::size_t I) {
    if (I + 1 >= S.size() || S[I + 1] != '[') {
      return I + 2;
    }
    auto End = I + 2;
    while (End < S.size() && (S[End] < 0x40 || S[End] > 0x7E)) {
      ++End;
    }
    if (End >= S.size()) {
      return End;  // not complete yet
    }
    const std::string Params = S.substr(I + 2, End - I - 2);
    const int First = Params.empty() || Params[0] == '?' ? 0 : std::atoi(Params.c_str());
    switch (S[End]) {
      case 'H': {
        const auto Semicolon = Params.find(';');
        FRow = static_cast<std::size_t>(std::max(First, 1) - 1);
        FColumn = Semicolon == std::string::npos
                      ? 0
                      : static_cast<std::size_t>(
                            std::max(std::atoi(Params.c_str() + Semicolon + 1), 1) - 1);
        break;
      }
      case 'K':
        Erase(FRow, FColumn);
        break;
      case 'J':
        Erase(FRow, First == 2 ? 0 : FColumn);
        for (auto R = First == 2 ? 0 : FRow + 1; R < FGrid.size(); ++R) {
          Erase(R, 0);
        }
        break;
      case 'h':
      case 'l':
        if (Params == "?1049") {
          FAlternate = S[End] == 'h';
          for (std::size_t R = 0; R < FGrid.size(); ++R) {
            Erase(R, 0);
          }
        }
        break;
      default:
        break;  // colours, the cursor's visibility
    }
    return End + 1;
  }
  std::size_t Put(const std::string& S, std::size_t I) {
    const char C = S[I];
    if (!FAlternate) {
      if (C != '\r' && C != '\a') {
        FNormal += C;
      }
    } else if (C == '\n') {
      FRow = std::min(FRow + 1, FGrid.size() - 1);
    } else if (C == '\r') {
      FColumn = 0;
    } else if ((static_cast<unsigned char>(C) & 0xC0) == 0x80 && FColumn > 0) {
      FGrid[FRow][FColumn - 1] += C;  // a character's further bytes
    } else if (C != '\a' && FRow < FGrid.size() && FColumn < FGrid[FRow].size()) {
      FGrid[FRow][FColumn++] = std::string(1, C);
    }
    return I + 1;
  }

  std::vector<std::pair<std::size_t, winsize>> FSizes;
  std::size_t FNextSize = 0;
  std::vector<std::vector<std::string>> FGrid;
  std::size_t FRow = 0;
  std::size_t FColumn = 0;
  bool FAlternate = false;
  std::string FNormal;
};

// The program on the slave side of a pseudo-terminal of the given size, in a
// temporary folder of its own (where a run keeps its record), removed at the end.
class TPtyProgram {
 public:
  TPtyProgram(const std::vector<std::string>& Args, unsigned short Columns, unsigned short Rows) {
    char Template[] = "/tmp/solvane-pty-XXXXXX";
    if (mkdtemp(Template) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder");
    }
    FFolder = Template;
    winsize Size{};
    Size.ws_col = Columns;
    Size.ws_row = Rows;
    FSizes.push_back({0, Size});
    FPid = forkpty(&FMaster, nullptr, nullptr, &Size);
    if (FPid == 0) {
      if (chdir(FFolder.c_str()) != 0) {
        _exit(127);
      }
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
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
  }
  TPtyProgram(const TPtyProgram&) = delete;
  TPtyProgram& operator=(const TPtyProgram&) = delete;

  // Reads until Done holds; false when the program ended or a generous minute
  // passed first.
  bool ReadUntil(const std::function<bool()>& Done) {
    const auto Give = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Done()) {
      pollfd Fd{FMaster, POLLIN, 0};
      if (std::chrono::steady_clock::now() > Give || poll(&Fd, 1, 1000) < 0) {
        return false;
      }
      char Buffer[4096];
      if ((Fd.revents & (POLLIN | POLLHUP)) != 0) {
        const auto N = read(FMaster, Buffer, sizeof Buffer);
        if (N <= 0) {
          return Done();
        }
        FOutput.append(Buffer, static_cast<std::size_t>(N));
      }
    }
    return true;
  }
  // Reads until the latest screen shows everything Wanted.
  bool ReadUntil(const std::vector<std::string>& Wanted) {
    return ReadUntil([&] { return Shows(Wanted); });
  }
  void Type(const std::string& Keys) {
    ASSERT_EQ(write(FMaster, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size()));
  }
  // The terminal changes its size; the program hears of it by SIGWINCH.
  void Resize(unsigned short Columns, unsigned short Rows) {
    winsize Size{};
    Size.ws_col = Columns;
    Size.ws_row = Rows;
    FSizes.push_back({FOutput.size(), Size});
    ASSERT_EQ(ioctl(FMaster, TIOCSWINSZ, &Size), 0);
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
  // What the terminal shows: the panel while it is up, else the normal screen.
  std::string LatestScreen() const {
    const TScreenModel Screen(FOutput, FSizes);
    return Screen.OnAlternate() ? Screen.Alternate() : Screen.Normal();
  }
  const std::string& Output() const { return FOutput; }
  const std::filesystem::path& Folder() const { return FFolder; }

 private:
  std::filesystem::path FFolder;
  int FMaster = -1;
  pid_t FPid = -1;
  bool FReaped = false;
  std::string FOutput;
  std::vector<std::pair<std::size_t, winsize>> FSizes;  // from which byte of the output
};

TEST(PanelPty, OnEightyByTwentyFourTheInstructionStaysVisible) {
  TPtyProgram Program({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
                       "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json")},
                      80, 24);
  ASSERT_TRUE(Program.ReadUntil({"also:", "\n>\n", "Instruction: The press"}))
      << Program.LatestScreen();
  const std::string Asking = Program.LatestScreen();
  EXPECT_THAT(Asking, HasSubstr("Instruction: The press stands at the nominal switching"));
  EXPECT_THAT(Asking, HasSubstr("1.2.2 Adjust Z Light Barrier"));
  EXPECT_THAT(Asking, HasSubstr("zscrew:N"));

  // Cursor keys and a half-typed word never reach the screen as text; the typed
  // answer survives the redraws.
  Program.Type("\033[A\033[Den");
  ASSERT_TRUE(Program.ReadUntil({"> en"}));
  EXPECT_THAT(Program.LatestScreen(), Not(HasSubstr("[A")));
  Program.Type("d\r");
  ASSERT_TRUE(Program.ReadUntil({"== ENDED", "record:"})) << Program.LatestScreen();
  const std::string Last = Program.LatestScreen();
  EXPECT_THAT(Last, HasSubstr("Done: The press stands at the nominal switching"))
      << "the last instruction, marked done";
  EXPECT_THAT(Last, Not(HasSubstr("Status: running")));
  EXPECT_THAT(Last, Not(HasSubstr("? ")));
  EXPECT_EQ(Program.Wait(), 2);
}

// A run that publishes far faster than anybody reads: the panel is drawn in
// place, the screen cleared at its start and once for a new size only; the
// last screen stays on the normal screen, the only thing the run leaves there.
TEST(PanelPty, AFastRunIsRedrawnInPlaceAndEndsOnTheNormalScreen) {
  TPtyProgram Program({"run", "1103", "--time-scale", "200"}, 80, 24);
  ASSERT_TRUE(Program.ReadUntil({"Press a button", "also: wait:S, trace:N, page, help"}))
      << Program.LatestScreen();
  Program.Resize(100, 30);
  ASSERT_TRUE(Program.ReadUntil([&] { return Count(Program.Output(), ClearScreen) >= 2; }));
  Program.Type("end\r");
  ASSERT_TRUE(Program.ReadUntil({"Did the instrument behave"})) << Program.LatestScreen();
  Program.Type("yes\r");
  ASSERT_TRUE(Program.ReadUntil({"Run the check again?", "Status: ended; judged"}))
      << Program.LatestScreen();
  EXPECT_THAT(Program.LatestScreen(), Not(HasSubstr("waiting for your judgement")));
  Program.Type("end\r");
  ASSERT_TRUE(Program.ReadUntil({"== PASSED by the engineer (exit 0)", "record: run-"}))
      << Program.LatestScreen();
  EXPECT_EQ(Program.Wait(), 0);

  const std::string& Output = Program.Output();
  EXPECT_EQ(Count(Output, ClearScreen), 2) << "at the start and for the new size";
  EXPECT_EQ(Count(Output, EnterAlternate), 1);
  EXPECT_EQ(Count(Output, LeaveAlternate), 1);
  EXPECT_LT(Output.find(EnterAlternate), Output.find(LeaveAlternate));
  const std::string Normal = Program.LatestScreen();
  EXPECT_EQ(Count(Normal, "1.1.3 Check Cover Heater"), 1) << Normal;
  EXPECT_THAT(Normal, HasSubstr("  Cover [°C]"));
  EXPECT_THAT(Output.substr(Output.find(LeaveAlternate)), Not(HasSubstr(";1H")))
      << "nothing is drawn in place once the panel is gone";
}

// The screen's rows of a filter table ("  ex3   560 ...") that stand without
// their table's header ("  pos   ...") above them on the screen.
std::vector<std::string> RowsWithoutHeader(const std::string& Screen) {
  static const std::regex Row("  (ex|em)[0-9]+ +[0-9].*");
  std::vector<std::string> Cut;
  bool UnderHeader = false;
  std::istringstream Lines(Screen);
  for (std::string Line; std::getline(Lines, Line);) {
    const bool IsRow = std::regex_match(Line, Row);
    if (IsRow && !UnderHeader) {
      Cut.push_back(Line);
    }
    UnderHeader = Line.rfind("  pos ", 0) == 0 || (UnderHeader && IsRow);
  }
  return Cut;
}

// The line under a page of a table: "(lines 1-13 of 28; ...)"; empty: none shows.
std::string PageLine(const std::string& Screen) {
  const auto At = Screen.find("(lines ");
  return At == std::string::npos ? "" : Screen.substr(At, Screen.find('\n', At) - At);
}

// The lines of Text wider than Columns.
std::vector<std::string> WiderThan(const std::string& Text, int Columns) {
  std::vector<std::string> Wide;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    const auto Width =
        std::count_if(Line.begin(), Line.end(), [](char C) { return (C & 0xC0) != 0x80; });
    if (Width > Columns) {
      Wide.push_back(Line);
    }
  }
  return Wide;
}

// The filter set of the reference-channel check at 80x24 as the engineer reads
// it: a title the class name does not cut, a table paged with each page's rows
// under their header, a last page that does not promise more, and a last screen
// that says where the record went, on lines that fit.
TEST(PanelPty, AtEightyColumnsATablePagesUnderItsHeaderAndTheRunKeepsItsRecord) {
  TPtyProgram Program({"run", "2301", "--time-scale", "max"}, 80, 24);
  ASSERT_TRUE(Program.ReadUntil({"Press a button", "\n>\n"})) << Program.LatestScreen();
  const std::string First = Program.LatestScreen();
  EXPECT_EQ(First.substr(0, First.find('\n')), "2.3.1 Exchange Reference Channel  (#2301)");
  EXPECT_THAT(First, Not(HasSubstr("Exchangereferencechannel")));

  Program.Type("6\r");
  ASSERT_TRUE(Program.ReadUntil({"(lines 1-", "; type page for more)"})) << Program.LatestScreen();
  std::string Screen = Program.LatestScreen();
  for (int Turns = 1; Screen.find("type page for the first lines") == std::string::npos; ++Turns) {
    ASSERT_LT(Turns, 10) << "the last page comes: " << Screen;
    EXPECT_THAT(RowsWithoutHeader(Screen), ::testing::IsEmpty()) << Screen;
    const auto Shown = PageLine(Screen);
    Program.Type("page\r");
    ASSERT_TRUE(Program.ReadUntil([&] {
      const auto Now = PageLine(Program.LatestScreen());
      return !Now.empty() && Now != Shown;
    })) << Program.LatestScreen();
    Screen = Program.LatestScreen();
  }
  EXPECT_THAT(Screen, Not(HasSubstr("type page for more")));
  EXPECT_THAT(RowsWithoutHeader(Screen), ::testing::IsEmpty()) << Screen;
  Program.Type("page\r");
  ASSERT_TRUE(Program.ReadUntil({"(lines 1-", "; type page for more)"}))
      << "the page after the last is the first: " << Program.LatestScreen();

  Program.Type("page\r");
  Program.Type("end\r");
  ASSERT_TRUE(Program.ReadUntil({"Did the instrument behave"})) << Program.LatestScreen();
  Program.Type("yes\r");
  ASSERT_TRUE(Program.ReadUntil({"Run the check again?"})) << Program.LatestScreen();
  Program.Type("end\r");
  ASSERT_TRUE(Program.ReadUntil({"== PASSED by the engineer (exit 0)", "record: run-"}))
      << Program.LatestScreen();
  EXPECT_EQ(Program.Wait(), 0);

  const std::string Last = Program.LatestScreen();
  EXPECT_THAT(RowsWithoutHeader(Last), ::testing::IsEmpty()) << Last;
  EXPECT_THAT(Last, Not(HasSubstr("type page")));
  EXPECT_THAT(WiderThan(Last, 80), ::testing::IsEmpty());
  std::smatch Record;
  ASSERT_TRUE(std::regex_search(Last, Record, std::regex("record: (run-[0-9-]+/)\n +(\\S+)")))
      << "the record's path goes on after its folder: " << Last;
  EXPECT_TRUE(
      std::filesystem::is_regular_file(Program.Folder() / (Record[1].str() + Record[2].str())))
      << Last;
}

}  // namespace
}  // namespace solvane::test
