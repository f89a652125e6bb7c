#pragma once

// What bringing an instrument to rest sends, as a reset would: the block and
// the cover heater are switched off and both motors stop where they are; the
// lamp stays as it is. The simulator does it once its client is gone, and the
// conformance run of a driver leaves the instrument so.

#include <cstdint>
#include <vector>

#include "platform/instrument/Link.h"

namespace solvane {

struct TRestStep {
  const char* Command;
  TLinkArgs Args;
  bool Started;      // a command the instrument answers later
  const char* Done;  // what the step did, for the one line that says so; empty: nothing yet
};

// Whole seconds of clock time each step may take.
inline constexpr int RestTimeOut = 5;

inline const std::vector<TRestStep>& RestSteps() {
  static const std::vector<TRestStep> Steps = {
      {"TCtrlBlockThermoCycler.ThermoBlockOff", {}, false, "block off"},
      {"TModuleBlockThermoCycler.CoverHeaterOffAsync", {}, true, "cover heater off"},
      {"TCtrlDcMotors.StopMotors", {std::int64_t{0}}, false, ""},
      {"TCtrlDcMotors.StopMotors", {std::int64_t{1}}, false, "motors stopped"},
  };
  return Steps;
}

}  // namespace solvane
