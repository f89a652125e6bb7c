#pragma once

// The run as plain lines, one per event worth telling (pipes, --plain, a
// terminal that is not one): a value when it changes, progress by tenths, a
// trace on one line, a question once while it is open, and the instrument
// whenever it looks different.
//
//   == Lamp check  (CheckLamp, #1101)
//     Field 1: On
//   ? Go on with the next step? [next | end]

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "host/DisplayEvents.h"

namespace solvane::host {

class TLineRenderer final : public IDisplayRenderer {
 public:
  // Echo: repeat each input the engineer gave ("> next"), where the terminal
  // does not show it already. Size: the width a trace is cut to.
  TLineRenderer(std::ostream& Out, const TDisplayState& State, bool Echo, TSizeSource Size);

  void Show(const TDisplayEvent& Event) override;

 private:
  // The events worth a line of their own; the rest change nothing the lines tell.
  void Take(const TRunStarted&);
  void Take(const TFieldShown& E);
  void Take(const TProgressSwitched&);
  void Take(const TProgressStep& E);
  void Take(const TBarcodeScanningSwitched&);
  void Take(const TModuleStateShown& E);
  void Take(const TValueShown& E);
  void Take(const TInstructionGiven& E);
  void Take(const TMessageShown& E);
  void Take(const TTraceWritten& E);
  void Take(const TQuestionAsked& E);
  void Take(const TBeeped& E);
  void Take(const TBarcodeScanned& E);
  void Take(const TVerdictGiven&);
  void Take(const TNoted& E);
  void Take(const TErrorRaised& E);
  void Take(const TErrorDialogShown& E);
  void Take(const TObjectShown& E);
  void Take(const TTraceLevelSet& E);
  void Take(const TInputGiven& E);
  void Take(const TVisitProgressShown& E);
  void Take(const TRunEnded&);
  template <class TEvent>
  void Take(const TEvent&) {}

  void Line(const std::string& Text);
  // A line for Key, unless the line last written for it said the same.
  void LineOnChange(const std::string& Key, const std::string& Text);
  void InstrumentLine();

  std::ostream& FOut;
  const TDisplayState& FState;
  bool FEcho;
  TSizeSource FSize;
  std::string FLastLine;
  std::map<std::string, std::string> FShownLines;
  std::optional<int> FShownProgress;
  std::string FShownInstrument;
};

}  // namespace solvane::host
