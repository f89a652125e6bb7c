#pragma once

// The run as a live panel on the terminal's alternate screen, fitted to its size
// (host/PanelLayout.h) and redrawn in place at most once a redraw interval. The
// last screen stays on the normal screen when the run ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/Catalogue.h"
#include "host/DisplayEvents.h"
#include "host/PanelLayout.h"

namespace solvane::host {

// The hand actions that fit a check, as the engineer writes them ("zscrew:N"):
// those working on an instrument part its catalogue entry names. None without
// an entry.
std::vector<std::string> HandActionsFor(const engine::TCatalogueEntry* Entry);

// Whether the terminal shows the alternate screen for a panel. It outlives the
// displays of a session, so that a program leaving at once (a second interrupt
// that does not wait for the reset) gives the engineer the normal screen back.
class TScreenSwitch {
 public:
  void Enter(std::ostream& Out);
  // True when it was on.
  bool Leave(std::ostream& Out);
  // Leaves at once, written straight to standard output: for a program that
  // ends without unwinding.
  void LeaveNow();

 private:
  std::atomic<bool> FOn{false};
};

// Brings the terminal from the lines it shows to new ones: only the lines that
// changed are written (each addressed and erased to its end); the screen is
// cleared only for the first picture and when the terminal changed its size.
class TScreenPainter {
 public:
  explicit TScreenPainter(bool Colour) : FColour(Colour) {}
  // The bytes that show Lines, the cursor left at the end of the last; empty
  // when nothing changed.
  std::string Paint(const std::vector<TPanelLine>& Lines, TTerminalSize Size);
  // A line as it is written, coloured where colours are wanted.
  std::string Styled(const TPanelLine& Line) const;

 private:
  bool FColour;
  std::optional<TTerminalSize> FSize;
  std::vector<TPanelLine> FShown;
};

// What the panel shows of the run's state.
TPanelContent PanelContent(const TDisplayState& State);

struct TPanelSettings {
  TSizeSource Size;
  // The panel is drawn at most once in this time; what changes meanwhile is
  // drawn when it has passed. Zero: drawn at each change.
  std::chrono::milliseconds RedrawInterval{100};
  TScreenSwitch& Screen;
};

class TPanelRenderer final : public IDisplayRenderer {
 public:
  // Mutex: the display's lock, which guards State and under which the panel
  // is drawn. Drawn: called after a drawing of the panel's own pace, outside
  // the lock.
  TPanelRenderer(std::ostream& Out, std::mutex& Mutex, const TDisplayState& State,
                 TPanelSettings Settings, std::function<void()> Drawn);
  // Leaves the alternate screen, whatever ended the run.
  ~TPanelRenderer() override;
  TPanelRenderer(const TPanelRenderer&) = delete;
  TPanelRenderer& operator=(const TPanelRenderer&) = delete;

  void Show(const TDisplayEvent& Event) override;
  void Flush() override;

 private:
  void Take(const TRunStarted&);
  void Take(const TTraceWritten& E);
  void Take(const TErrorRaised& E);
  void Take(const TInputTyped&);
  void Take(const TInputGiven&) {}
  void Take(const TRunEnded&);
  // Every other event changes what the panel shows.
  template <class TEvent>
  void Take(const TEvent&) {
    Changed();
  }
  // The panel is drawn now, or once the redraw interval has passed.
  void Changed();
  void Draw();
  // Draws what changed within the redraw interval once it has passed.
  void Pace(std::stop_token Stop);
  // Gives the normal screen back and writes the errors held meanwhile.
  void LeaveScreen();

  std::ostream& FOut;
  std::mutex& FMutex;
  const TDisplayState& FState;
  TSizeSource FSize;
  std::chrono::milliseconds FInterval;
  TScreenSwitch& FScreen;
  std::function<void()> FDrawn;
  TScreenPainter FPainter;
  std::chrono::steady_clock::time_point FLastDraw;
  bool FPending = false;  // a change not drawn yet
  bool FEnded = false;    // the last screen is out: the panel draws no more
  std::vector<std::string> FHeldErrors;
  std::condition_variable_any FWake;
  std::jthread FPacer;  // last: it stops before what it draws goes
};

}  // namespace solvane::host
