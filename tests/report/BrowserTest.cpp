// The report of the fixture visit opened in headless Chromium: the page's script
// runs without a console message, marks the page ready and finds every plot; a
// screenshot is left in the build folder. Skipped where Chromium is not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "report/Html.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::report {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path Chromium = "/usr/bin/chromium";

std::string ReadAll(const fs::path& File) {
  std::ifstream In(File);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::size_t Occurrences(const std::string& Text, const std::string& Part) {
  std::size_t Count = 0;
  for (auto At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    ++Count;
  }
  return Count;
}

// Lines of Chromium's log that carry a message of the page's console.
std::vector<std::string> ConsoleLines(const std::string& Log) {
  std::vector<std::string> Lines;
  std::istringstream In(Log);
  for (std::string Line; std::getline(In, Line);) {
    if (Line.find(":CONSOLE") != std::string::npos || Line.find("Uncaught") != std::string::npos) {
      Lines.push_back(Line);
    }
  }
  return Lines;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Chromium)) {
      GTEST_SKIP() << Chromium.string()
                   << " is not installed (scripts/install-deps.sh installs it): the report is "
                      "not opened in a browser";
    }
    const std::string Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    FFolder = fs::path(SOLVANE_BINARY_DIR) / ("browser-" + Name);
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }

  // Runs Chromium on the page with Arguments; returns its exit status. Its standard
  // output goes to Out, its log to Log.
  int Browse(const fs::path& Page, const std::string& Arguments, const fs::path& Out,
             const fs::path& Log) const {
    const std::string Command =
        "timeout 120 " + Chromium.string() +
        " --headless --no-sandbox --disable-gpu --user-data-dir='" +
        (FFolder / "profile").string() + "' --enable-logging=stderr --v=0 " + Arguments +
        " 'file://" + Page.string() + "' >'" + Out.string() + "' 2>'" + Log.string() + "'";
    return std::system(Command.c_str());
  }

  fs::path FFolder;
};

TEST_F(BrowserTest, ReportOfAVisitShowsEveryPlotWithoutAConsoleMessage) {
  const TReport Report = ReadReport(test::FixtureVisit());
  const TFieldLabels Labels = ReadFieldLabels(test::Catalogue());
  // Block temperatures and readings, cover temperature, the lamp's average with its
  // line, deviation and drift, the noise check's progress.
  ASSERT_EQ(PlotCount(Report, Labels), 7u);
  const fs::path Page = FFolder / "report.html";
  std::ofstream(Page) << ReportHtml(Report, Labels);

  ASSERT_EQ(Browse(Page, "--dump-dom", FFolder / "dom.html", FFolder / "dom.log"), 0)
      << ReadAll(FFolder / "dom.log");
  const std::string Dom = ReadAll(FFolder / "dom.html");
  const std::string Log = ReadAll(FFolder / "dom.log");
  EXPECT_THAT(ConsoleLines(Log), ::testing::IsEmpty());
  EXPECT_THAT(Dom, HasSubstr("data-ready=\"yes\""));
  EXPECT_THAT(Dom, HasSubstr("data-plot-count=\"7\""));
  EXPECT_EQ(Occurrences(Dom, "<svg class=\"plot\""), 7u);
  EXPECT_EQ(Occurrences(Dom, "<polyline"), 13u);  // 12 published series and the computed line

  const fs::path Shot = fs::path(SOLVANE_BINARY_DIR) / "report-screenshot.png";
  fs::remove(Shot);
  ASSERT_EQ(Browse(Page, "--window-size=1100,6000 --screenshot='" + Shot.string() + "'",
                   FFolder / "shot.out", FFolder / "shot.log"),
            0)
      << ReadAll(FFolder / "shot.log");
  EXPECT_GT(fs::file_size(Shot), 10000u);
}

// A record whose texts carry script: nothing of it runs in the browser.
TEST_F(BrowserTest, ScriptInARecordDoesNotRun) {
  const std::string Evil = R"(<script>console.error('injected')</script>)"
                           R"(<img src=x onerror=\"console.error('injected')\">)";
  const test::TTempFolder Records;
  const auto File = Records.Write(
      "r.jsonl", {test::StartLine("Checkpowersupply.TCheckPowerSupply", Evil),
                  R"({"event":"user","t":1,"text":")" + Evil + R"("})",
                  R"({"event":"trace","t":2,"level":50,"text":")" + Evil + R"("})",
                  R"({"event":"notify","t":3,"name":"FailedValue1","value":")" + Evil + R"("})",
                  R"({"event":"exit","t":4,"code":1})"});
  const fs::path Page = FFolder / "report.html";
  std::ofstream(Page) << ReportHtml(ReadReport(File), {});
  ASSERT_EQ(Browse(Page, "--dump-dom", FFolder / "dom.html", FFolder / "dom.log"), 0)
      << ReadAll(FFolder / "dom.log");
  const std::string Dom = ReadAll(FFolder / "dom.html");
  EXPECT_THAT(ConsoleLines(ReadAll(FFolder / "dom.log")), ::testing::IsEmpty());
  EXPECT_THAT(Dom, HasSubstr("data-ready=\"yes\""));
  EXPECT_EQ(Occurrences(Dom, "<script"), 1u);
  EXPECT_EQ(Occurrences(Dom, "<img"), 0u);
}

}  // namespace
}  // namespace solvane::report
