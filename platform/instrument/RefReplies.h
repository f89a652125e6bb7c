#pragma once

// Typed replies of the reference-channel EEPROM, the run sequencer and the
// acquisition buffer (see Reply.h for how replies are declared and read).

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/instrument/Reply.h"

namespace solvane {

// TModuleDataServer.InquireAcquisitionBuffer: how many acquisitions the buffer
// holds, the number of the oldest (0 when empty), and every number, oldest first.
struct TAcquisitionBufferReply {
  std::int64_t Count = 0;
  std::int64_t Acquisition = 0;
  std::vector<std::int64_t> Acquisitions;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Count", &TAcquisitionBufferReply::Count),
                      ReplyField("Acquisition", &TAcquisitionBufferReply::Acquisition),
                      ReplyField("Acquisitions", &TAcquisitionBufferReply::Acquisitions)};
  }
  bool operator==(const TAcquisitionBufferReply&) const = default;
};

// The instrument's serial number as TModuleResourceServer.GetAllInstrumentStates
// carries it.
struct TSerialNumberReply {
  std::string SerialNumber;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("SerialNumber", &TSerialNumberReply::SerialNumber)};
  }
  bool operator==(const TSerialNumberReply&) const = default;
};

// TModuleLoading.GetPosition: the drawer's position code (DrawerPositionOpen: out).
struct TLoadingPositionReply {
  std::int64_t Position = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Position", &TLoadingPositionReply::Position)};
  }
  bool operator==(const TLoadingPositionReply&) const = default;
};
inline constexpr std::int64_t DrawerPositionOpen = 5;

}  // namespace solvane
