#include "host/TerminalSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace solvane::host {

using engine::TAnswer;

namespace {
constexpr char Escape = '\033';
constexpr char ControlD = '\004';
constexpr char ControlU = '\025';

bool IsUtf8Continuation(char C) {
  return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

std::string Trimmed(const std::string& S) {
  const auto B = S.find_first_not_of(" \t");
  return B == std::string::npos ? "" : S.substr(B, S.find_last_not_of(" \t") - B + 1);
}

std::string HelpText() {
  return "type one input a line: the answer the question names (next, yes, no, a button "
         "number), end, repeat, wait:S, scan:CODE, filter:..., judge:yes|no|skip[:NOTE], a hand "
         "action (the panel lists those that fit the check), trace:N (show traces of level N and "
         "up), page (the next lines of a long table); solvane help describes each";
}
}  // namespace

TLineEditor::TResult TLineEditor::Feed(char C) {
  if (FDone) {
    FText.clear();
    FDone = false;
  }
  if (FEscape == TEscape::Start) {
    // CSI and SS3 sequences go on to their final byte; Alt+key is two bytes.
    FEscape = (C == '[' || C == 'O') ? TEscape::Sequence : TEscape::None;
    return TResult::Typing;
  }
  if (FEscape == TEscape::Sequence) {
    if (C >= 0x40 && C <= 0x7E) {
      FEscape = TEscape::None;
    }
    return TResult::Typing;
  }
  if (C == '\n' || C == '\r') {
    FDone = true;
    return TResult::Line;
  }
  if (C == ControlD && FText.empty()) {
    return TResult::EndOfInput;
  }
  if (C == Escape) {
    FEscape = TEscape::Start;
  } else if (C == '\b' || C == 0x7F) {
    while (!FText.empty() && IsUtf8Continuation(FText.back())) {
      FText.pop_back();
    }
    if (!FText.empty()) {
      FText.pop_back();
    }
  } else if (C == ControlU) {
    FText.clear();
  } else if (C == '\t') {
    FText += ' ';
  } else if (static_cast<unsigned char>(C) >= ' ') {
    FText += C;
  }
  return TResult::Typing;
}

TTerminalSource::TTerminalSource(bool EditLine) {
  if (int Wake[2]; pipe(Wake) == 0) {
    FWakeRead = TFileDescriptor(Wake[0]);
    FWakeWrite = TFileDescriptor(Wake[1]);
    fcntl(Wake[0], F_SETFL, fcntl(Wake[0], F_GETFL) | O_NONBLOCK);
  }
  termios Mode{};
  if (EditLine && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &Mode) == 0) {
    FSaved = Mode;
    // Keys come one by one and are not echoed; Ctrl-C still interrupts.
    Mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    Mode.c_cc[VMIN] = 1;
    Mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &Mode);
  }
}

TTerminalSource::~TTerminalSource() {
  if (FSaved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &*FSaved);
  }
}

void TTerminalSource::Begin() {
  // A wake-up meant for the run before must not end this one.
  char Drained[16];
  while (FWakeRead.Get() >= 0 && read(FWakeRead.Get(), Drained, sizeof Drained) > 0) {
  }
}

void TTerminalSource::Wake() {
  if (FWakeWrite.Get() >= 0) {
    const char C = 0;
    [[maybe_unused]] const auto N = write(FWakeWrite.Get(), &C, 1);
  }
}

std::optional<std::string> TTerminalSource::ReadLine(engine::IRunView& View) {
  TLineEditor Editor;
  while (true) {
    pollfd Fds[2] = {{STDIN_FILENO, POLLIN, 0}, {FWakeRead.Get(), POLLIN, 0}};
    if (poll(Fds, FWakeRead.Get() >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (FWakeRead.Get() >= 0 && (Fds[1].revents & POLLIN)) {
      return std::nullopt;
    }
    char C = 0;
    if (read(STDIN_FILENO, &C, 1) <= 0) {
      return Editor.Text().empty() ? std::nullopt : std::optional<std::string>(Editor.Text());
    }
    switch (Editor.Feed(C)) {
      case TLineEditor::TResult::Line:
        View.Typing("");
        return Editor.Text();
      case TLineEditor::TResult::EndOfInput:
        return std::nullopt;
      case TLineEditor::TResult::Typing:
        if (FSaved) {
          View.Typing(Editor.Text());
        }
        break;
    }
  }
}

bool TTerminalSource::Local(const std::string& Line, engine::IRunView& View) {
  if (Line == "help" || Line == "?") {
    View.Note(HelpText());
    return true;
  }
  if (Line == PageInput) {
    View.TurnPage();
    return true;
  }
  if (Line.rfind("trace:", 0) == 0) {
    const std::string Level = Line.substr(6);
    if (Level.empty() || Level.size() > 3 ||
        Level.find_first_not_of("0123456789") != std::string::npos) {
      View.Note("trace takes a level from 0 to 999, e.g. trace:75");
    } else {
      View.TraceLevel(std::stoi(Level));
    }
    return true;
  }
  return false;
}

std::optional<TAnswer> TTerminalSource::Next(const engine::TSourceContext& Context) {
  while (true) {
    std::optional<std::string> Line;
    {
      // The engineer takes their time: the clock runs on meanwhile.
      TClockAside Aside(Context.Clock, /*LetTimeRun=*/true);
      Line = ReadLine(Context.View);
    }
    if (!Line) {
      return std::nullopt;
    }
    const std::string Input = Trimmed(*Line);
    if (Input.empty() || Local(Input, Context.View)) {
      continue;
    }
    try {
      return engine::ParseAnswer(Input);  // one input a line at the terminal
    } catch (const engine::EAnswerError& E) {
      if (Context.Desk.Scanning()) {
        return engine::ScannedCode(Input);  // in scanning mode a typed line is a barcode
      }
      Context.View.Note(E.what());
    }
  }
}

}  // namespace solvane::host
