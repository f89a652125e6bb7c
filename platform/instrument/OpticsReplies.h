#pragma once

// Replies of the lamp, reference-channel and filter-wheel commands, declared once:
// the simulator answers with ToLinkReply, the checks read with ReplyOf.

#include <cstdint>
#include <tuple>

#include "platform/instrument/Reply.h"

namespace solvane {

// TModuleResourceServer.GetCounters: the lamp's counters.
struct TCountersReply {
  std::int32_t OperatingTime = 0;   // the instrument's unit; shown divided by 60
  std::int32_t LampIntensity1 = 0;  // first lamp intensity figure
  std::int32_t LampIntensity2 = 0;  // second lamp intensity figure
  static constexpr auto Fields() {
    return std::tuple{ReplyField("OperatingTime", &TCountersReply::OperatingTime),
                      ReplyField("LampIntensity1", &TCountersReply::LampIntensity1),
                      ReplyField("LampIntensity2", &TCountersReply::LampIntensity2)};
  }
  bool operator==(const TCountersReply&) const = default;
};

// TCtrlDetectionControl.GetRefChannelValue: one reading of the reference-channel
// detector (0 to 65535).
struct TRefChannelReply {
  std::int32_t Value = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Value", &TRefChannelReply::Value)};
  }
  bool operator==(const TRefChannelReply&) const = default;
};

// TCtrlDetectionControl.GetLampIntFilter and GetMarkerDetectionFilter: the wheel
// positions of the lamp-intensity filter and of the marker detection filter.
struct TFilterPositionReply {
  std::int32_t ExPosition = 0;
  std::int32_t EmPosition = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("ExPosition", &TFilterPositionReply::ExPosition),
                      ReplyField("EmPosition", &TFilterPositionReply::EmPosition)};
  }
  bool operator==(const TFilterPositionReply&) const = default;
};

}  // namespace solvane
