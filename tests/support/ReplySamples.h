#pragma once

// Every typed reply of the command layer, and a sample of each with every field
// set apart from its default: the one list the replies' round trips (in process
// and across the link's contract) run over. A new reply goes here.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/instrument/CamReplies.h"
#include "platform/instrument/InstrumentAccess.h"
#include "platform/instrument/OpticsReplies.h"
#include "platform/instrument/Replies.h"

namespace solvane::test {

// A reply with every field set apart from its default.
template <class TReply>
TReply Sample();

// clang-format off
template <> inline TInternalStateReply Sample() { return {{5012, 24049, 24021, 23987, 24003}, 9500, 9495, 9488, 10500, 2620, 2610, 3050}; }
template <> inline TCoverTempReply Sample() { return {10480}; }
template <> inline TCounterReply Sample() { return {5}; }
template <> inline TAxisPositionReply Sample() { return {-30012}; }
template <> inline TSwitchStateReply Sample() { return {1}; }
template <> inline TLBPortReply Sample() { return {LightBarrierBitZ}; }
template <> inline TDetectionStatusReply Sample() { return {15}; }
template <> inline TLampStatusReply Sample() { return {6}; }
template <> inline TEepromStructureTypeReply Sample() { return {2}; }
template <> inline TDarkValueReply Sample() { return {-312}; }
template <> inline TLoadingPositionReply Sample() { return {DrawerPositionOpen}; }
template <> inline TTestReadReply Sample() { return {"$$Z 87%"}; }
template <> inline TLastReadReply Sample() { return {"4711"}; }
template <> inline TSoftwareReleaseReply Sample() { return {"3.07"}; }
template <> inline TSystemDataReply Sample() { return {150, "1.5.0"}; }
template <> inline TAcquisitionBufferReply Sample() { return {3, 3, {3, 4, 9}}; }
template <> inline TInstrumentStatesReply Sample() {
  TInstrumentStatesReply R;
  R.WithLoadingState(133).WithLampState(4).WithBlockType(5).WithSystemState(255);
  R.SerialNumber = "2711";
  return R;
}
template <> inline TFiltersReply Sample() { return {"VT730 II", {0, 470, 20}, {1, 520, 15}, 2, 3, 5, 1000, 4500, 2}; }
template <> inline TDevelopmentFlagReply Sample() { return {std::int64_t{1} << 40}; }
template <> inline TCountersReply Sample() { return {3600, 812, 790}; }
template <> inline TRefChannelReply Sample() { return {65535}; }
template <> inline TFilterPositionReply Sample() { return {3, 4}; }
template <> inline TImageResultReply Sample() { return {7, std::vector<std::int32_t>(96, 1200)}; }
template <> inline THotPixelSearchReply Sample() { return {12, 1}; }
template <> inline TCoverMarkerSearchReply Sample() { return {10, 20, 610, -1}; }
template <> inline TDataBlockReply Sample() { return {"LampOperatingTime=3600\r\n"}; }
template <> inline TSendCommandReply Sample() { return {"7\r\n1\r\n"}; }
// clang-format on

using TAllReplies =
    ::testing::Types<TInternalStateReply, TCoverTempReply, TCounterReply, TAxisPositionReply,
                     TSwitchStateReply, TLBPortReply, TDetectionStatusReply, TLampStatusReply,
                     TEepromStructureTypeReply, TDarkValueReply, TLoadingPositionReply,
                     TTestReadReply, TLastReadReply, TSoftwareReleaseReply, TSystemDataReply,
                     TAcquisitionBufferReply, TInstrumentStatesReply, TFiltersReply,
                     TDevelopmentFlagReply, TCountersReply, TRefChannelReply, TFilterPositionReply,
                     TImageResultReply, THotPixelSearchReply, TCoverMarkerSearchReply,
                     TDataBlockReply, TSendCommandReply>;

}  // namespace solvane::test
