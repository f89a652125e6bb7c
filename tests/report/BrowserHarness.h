#pragma once

// Pages opened in headless Chromium for the report tests: a fixture with a
// folder of its own per test, Chromium run on a page with arguments, the page's
// console messages from its log, and the page's width in a phone's viewport.
// A test is skipped where Chromium is not installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/Escape.h"

namespace solvane::report::test {

namespace fs = std::filesystem;

inline const fs::path Chromium = "/usr/bin/chromium";

inline std::string ReadAll(const fs::path& File) {
  std::ifstream In(File);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Lines of Chromium's log that carry a message of the page's console.
inline std::vector<std::string> ConsoleLines(const std::string& Log) {
  std::vector<std::string> Lines;
  std::istringstream In(Log);
  for (std::string Line; std::getline(In, Line);) {
    if (Line.find(":CONSOLE") != std::string::npos || Line.find("Uncaught") != std::string::npos) {
      Lines.push_back(Line);
    }
  }
  return Lines;
}

class TBrowserFixture : public ::testing::Test {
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

  // The report's document.documentElement.scrollWidth in a viewport Width px wide
  // without scroll bars, as on a phone: the report is shown in a frame of that
  // width, measured by the frame's page. -1 when nothing was measured.
  int ScrollWidthAt(const fs::path& Report, int Width) const {
    const fs::path Frame = FFolder / ("frame-" + std::to_string(Width) + ".html");
    std::ofstream(Frame)
        << "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"report\" style=\"width:"
        << Width << "px;height:900px;border:0\" srcdoc=\"" << EscapeHtml(ReadAll(Report))
        << "\" onload=\"document.getElementById('width').textContent = "
           "'scrollWidth=' + this.contentDocument.documentElement.scrollWidth + ';'\">"
           "</iframe><p id=\"width\"></p></body></html>";
    const fs::path Dom = FFolder / ("frame-" + std::to_string(Width) + ".dom.html");
    if (Browse(Frame, "--hide-scrollbars --dump-dom", Dom, FFolder / "frame.log") != 0) {
      return -1;
    }
    const std::string Text = ReadAll(Dom);
    const std::string Mark = "<p id=\"width\">scrollWidth=";
    const auto At = Text.find(Mark);
    return At == std::string::npos ? -1 : std::atoi(Text.c_str() + At + Mark.size());
  }

  // Screenshots of Page on a desk and on a phone, 3000 px tall, left in the build
  // folder as Name-1280.png and Name-390.png to look at; then the page must read
  // on the phone without scrolling sideways.
  void ExpectReadsOnADeskAndAPhone(const fs::path& Page, const std::string& Name) const {
    for (const char* Width : {"1280", "390"}) {
      const fs::path Shot = fs::path(SOLVANE_BINARY_DIR) / (Name + "-" + Width + ".png");
      fs::remove(Shot);
      ASSERT_EQ(Browse(Page,
                       "--window-size=" + std::string(Width) + ",3000 --screenshot='" +
                           Shot.string() + "'",
                       FFolder / "shot.out", FFolder / "shot.log"),
                0)
          << ReadAll(FFolder / "shot.log");
      EXPECT_GT(fs::file_size(Shot), 10000u) << Width;
    }
    const int Scrolled = ScrollWidthAt(Page, 390);
    EXPECT_GT(Scrolled, 0) << ReadAll(FFolder / "frame.log");
    EXPECT_LE(Scrolled, 390);
  }

  fs::path FFolder;
};

}  // namespace solvane::report::test
