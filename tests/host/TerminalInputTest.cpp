#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/Display.h"
#include "host/TerminalSource.h"

namespace solvane::test {
namespace {

using host::TLineEditor;

struct TKeys {
  const char* Name;
  std::string Bytes;
  std::string Line;
};

class LineEditorKeys : public ::testing::TestWithParam<TKeys> {};

TEST_P(LineEditorKeys, BuildsTheLineTheEngineerMeant) {
  TLineEditor Editor;
  TLineEditor::TResult Last = TLineEditor::TResult::Typing;
  for (const char C : GetParam().Bytes + "\r") {
    Last = Editor.Feed(C);
  }
  EXPECT_EQ(Last, TLineEditor::TResult::Line);
  EXPECT_EQ(Editor.Text(), GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorKeys,
    ::testing::Values(TKeys{"Plain", "next", "next"},
                      TKeys{"CursorKeys", "n\033[Ae\033[D\033[1;5Cxt", "next"},
                      TKeys{"FunctionKeyAndSs3", "\033[15~ye\033OAs", "yes"},
                      TKeys{"Backspace", "noo\x7f", "no"},
                      TKeys{"BackspaceOverUtf8", "wait:5\xc2\xb0\x7f", "wait:5"},
                      TKeys{"ControlU", "garbage\025end", "end"}, TKeys{"AltKey", "\033x5", "5"},
                      TKeys{"OtherControls", "ne\x01\x07xt", "next"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(LineEditor, ControlDOnAnEmptyLineEndsTheInputAndANewLineStartsAfresh) {
  TLineEditor Editor;
  for (const char C : std::string("yes\n")) {
    Editor.Feed(C);
  }
  EXPECT_EQ(Editor.Text(), "yes");
  EXPECT_EQ(Editor.Feed('n'), TLineEditor::TResult::Typing);
  EXPECT_EQ(Editor.Text(), "n");
  EXPECT_EQ(Editor.Feed('\004'), TLineEditor::TResult::Typing) << "only an empty line ends";
  Editor.Feed('\x7f');
  EXPECT_EQ(Editor.Feed('\004'), TLineEditor::TResult::EndOfInput);
}

TEST(Printable, KeepsEscapeSequencesOffTheScreen) {
  EXPECT_EQ(solvane::Printable("a\033[2Jb\r\nc\td"), "a?[2Jb\nc d");
}

}  // namespace
}  // namespace solvane::test
