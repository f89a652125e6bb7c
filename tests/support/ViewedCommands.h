#pragma once

// Commands that change a part the engineer sees on the instrument, each with the
// line that part shows once the command has answered: on the default simulated
// instrument, after the command named to go before it, if any. The view in
// process and the view an answer carries over the link are held to the same table.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"

namespace solvane::test {

struct TViewedCommand {
  const char* Command;
  TLinkArgs Args;
  const char* Part;
  const char* Shown;
  const char* After = nullptr;  // sent first, without arguments
  bool Async = false;           // started, then waited for
};

inline const std::vector<TViewedCommand>& ViewedCommands() {
  using W = std::int64_t;
  static const std::vector<TViewedCommand> Table = {
      {"TCtrlDcMotors.SetLED", {W{0}, W{2}}, "leds", "LEDs red / orange"},
      {"TCtrlDcMotors.SetLED", {W{1}, W{1}}, "leds", "LEDs orange / green"},
      {"TCtrlDcMotors.SetMagnet", {W{0}, W{0}}, "magnet", "magnet unlocked"},
      {"TModuleLamp.SwitchOff", {}, "lamp", "lamp Off"},
      {"TCtrlDetectionControl.SetLamp", {W{0}, false}, "lamp", "lamp Off"},
      {"TModuleLamp.SwitchOn", {}, "lamp", "lamp On", "TModuleLamp.SwitchOff"},
      {"TModuleLamp.SwitchOnAsync", {}, "lamp", "lamp On", "TModuleLamp.SwitchOff", true},
      {"TModuleLoading.Unload", {}, "drawer", "drawer open, press Z 30000"},
      {"TModuleLoading.Load", {}, "drawer", "drawer in, press Z 30000", "TModuleLoading.Unload"},
      {"TModuleLoading.PressAsync", {}, "drawer", "drawer in, press Z 11988", nullptr, true},
      {"TCtrlDcMotors.MovePosAbsNoVA",
       {W{0}, W{21000}, W{0}},
       "drawer",
       "drawer at the scanner, press Z 30000"},
      {"TModuleScanner.EnterTestMode", {}, "scanner", "scanner aligned to 87 %, test mode"},
      {"TModuleScanner.ExitTestMode",
       {},
       "scanner",
       "scanner aligned to 87 %",
       "TModuleScanner.EnterTestMode"},
  };
  return Table;
}

// Sends Row's commands to Link as a check would, with time-outs long enough for
// the lamp's warm-up.
inline void SendViewed(IInstrumentLink& Link, const TViewedCommand& Row) {
  constexpr int TimeOut = 200;
  if (Row.After != nullptr) {
    Link.Call({Row.After, {}, TimeOut, {}});
  }
  const TLinkRequest Request{Row.Command, Row.Args, TimeOut, {}};
  if (Row.Async) {
    Link.WaitForResponse(Link.CallAsync(Request), TimeOut, {});
  } else {
    Link.Call(Request);
  }
}

// "SetLED (0, 2)": a row as a failure names it.
inline std::string RowName(const TViewedCommand& Row) {
  std::string Name = Row.Command;
  for (std::size_t I = 0; I < Row.Args.size(); ++I) {
    Name += (I == 0 ? " (" : ", ") + LinkValueToText(Row.Args[I]);
  }
  Name += Row.Args.empty() ? "" : ")";
  return Row.After == nullptr ? Name : Name + " after " + Row.After;
}

}  // namespace solvane::test
