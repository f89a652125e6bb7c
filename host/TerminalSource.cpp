#include "host/TerminalSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace solvane::host {

using engine::TAnswer;

TTerminalSource::TTerminalSource() {
  if (pipe(FWake) != 0) {
    FWake[0] = FWake[1] = -1;
    return;
  }
  fcntl(FWake[0], F_SETFL, fcntl(FWake[0], F_GETFL) | O_NONBLOCK);
}

TTerminalSource::~TTerminalSource() {
  for (const int Fd : FWake) {
    if (Fd >= 0) {
      close(Fd);
    }
  }
}

void TTerminalSource::Begin() {
  // A wake-up meant for the run before must not end this one.
  char Drained[16];
  while (FWake[0] >= 0 && read(FWake[0], Drained, sizeof Drained) > 0) {
  }
}

void TTerminalSource::Wake() {
  if (FWake[1] >= 0) {
    const char C = 0;
    [[maybe_unused]] const auto N = write(FWake[1], &C, 1);
  }
}

std::optional<std::string> TTerminalSource::ReadLine() {
  std::string Line;
  while (true) {
    pollfd Fds[2] = {{STDIN_FILENO, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (poll(Fds, FWake[0] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (FWake[0] >= 0 && (Fds[1].revents & POLLIN)) {
      return std::nullopt;
    }
    char C = 0;
    const auto N = read(STDIN_FILENO, &C, 1);
    if (N <= 0) {
      return Line.empty() ? std::nullopt : std::optional<std::string>(Line);
    }
    if (C == '\n') {
      return Line;
    }
    Line += C;
  }
}

std::optional<TAnswer> TTerminalSource::Next(const engine::TSourceContext& Context) {
  while (true) {
    std::optional<std::string> Line;
    {
      // The engineer takes their time: the clock runs on meanwhile.
      TClockAside Aside(Context.Clock, /*LetTimeRun=*/true);
      Line = ReadLine();
    }
    if (!Line) {
      return std::nullopt;
    }
    try {
      const auto Tokens = engine::ParseAnswers(*Line);
      if (!Tokens.empty()) {
        return Tokens.front();  // one token a line at the terminal
      }
    } catch (const engine::EAnswerError& E) {
      if (Context.Desk.Scanning()) {
        return engine::ScannedCode(*Line);  // in scanning mode a typed line is a barcode
      }
      Context.View.Note(E.what());
    }
  }
}

}  // namespace solvane::host
