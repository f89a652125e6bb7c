#pragma once

// The answers of the command layer, one struct per reply, each next to the
// command class that receives it (see Commands.h). Field names, order and types
// are declared here once: the simulator answers with ToLinkReply, checks read
// with ReplyOf, tests script and compare the same structs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/instrument/Reply.h"

namespace solvane {

// --- TCtrlBlockThermoCycler

// GetInternalState: the supply voltages in mV (5 V, 24 V 1..4), then the
// temperatures in 1/100 °C.
struct TInternalStateReply {
  std::array<std::int32_t, 5> SupplyVoltages{};
  std::int32_t BlockTemp = 0;
  std::int32_t MonitorTemp1 = 0;
  std::int32_t MonitorTemp2 = 0;
  std::int32_t CoverTemp = 0;
  std::int32_t HeatsinkTemp1 = 0;
  std::int32_t HeatsinkTemp2 = 0;
  std::int32_t HeatsinkPCBTemp = 0;

  using T = TInternalStateReply;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("SupplyVoltages", &T::SupplyVoltages),
                      ReplyField("BlockTemp", &T::BlockTemp),
                      ReplyField("MonitorTemp1", &T::MonitorTemp1),
                      ReplyField("MonitorTemp2", &T::MonitorTemp2),
                      ReplyField("CoverTemp", &T::CoverTemp),
                      ReplyField("HeatsinkTemp1", &T::HeatsinkTemp1),
                      ReplyField("HeatsinkTemp2", &T::HeatsinkTemp2),
                      ReplyField("HeatsinkPCBTemp", &T::HeatsinkPCBTemp)};
  }
  bool operator==(const TInternalStateReply&) const = default;
};

// GetCoverTemp: the cover's temperature in 1/100 °C.
struct TCoverTempReply {
  std::int32_t CoverTemp = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("CoverTemp", &TCoverTempReply::CoverTemp)};
  }
  bool operator==(const TCoverTempReply&) const = default;
};

// GetCounter: the counter's value (counter 6 holds the block type code).
struct TCounterReply {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{ReplyField("Count", &TCounterReply::Count)}; }
  bool operator==(const TCounterReply&) const = default;
};

// --- TCtrlDcMotors

// GetPosition (one axis): the position in motor increments.
struct TAxisPositionReply {
  std::int32_t Position = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Position", &TAxisPositionReply::Position)};
  }
  bool operator==(const TAxisPositionReply&) const = default;
};

// GetSwitchState: the sensor's state (door: 1 closed; load button: 1 pressed).
struct TSwitchStateReply {
  std::int64_t State = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("State", &TSwitchStateReply::State)};
  }
  bool operator==(const TSwitchStateReply&) const = default;
};

// Bits of the light-barrier port word.
inline constexpr std::int64_t LightBarrierBitX = 1;  // bit 0: the X light barrier
inline constexpr std::int64_t LightBarrierBitZ = 2;  // bit 1: the Z light barrier

// GetLBPort: the light-barrier port word; a set bit is a switched-on barrier.
struct TLBPortReply {
  std::int64_t Port = 0;
  bool XOn() const { return (Port & LightBarrierBitX) != 0; }
  bool ZOn() const { return (Port & LightBarrierBitZ) != 0; }
  static constexpr auto Fields() { return std::tuple{ReplyField("Port", &TLBPortReply::Port)}; }
  bool operator==(const TLBPortReply&) const = default;
};

// StatusDetectionMWP: the plate detection's status word.
struct TDetectionStatusReply {
  std::int64_t Status = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Status", &TDetectionStatusReply::Status)};
  }
  bool operator==(const TDetectionStatusReply&) const = default;
};

// --- TCtrlDetectionControl

// GetLampStatus: bit 2 the lamp is on, bit 4 it is stable.
struct TLampStatusReply {
  std::int64_t Status = 0;
  static constexpr std::int64_t LampOnBit = 2;
  static constexpr std::int64_t LampStableBit = 4;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Status", &TLampStatusReply::Status)};
  }
  bool operator==(const TLampStatusReply&) const = default;
};

// GetEEPROMStructureType: the reference-channel EEPROM's structure type.
struct TEepromStructureTypeReply {
  std::int64_t StructureType = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("StructureType", &TEepromStructureTypeReply::StructureType)};
  }
  bool operator==(const TEepromStructureTypeReply&) const = default;
};

// --- TCtrlRawdataReduction

// MeasureDarkValuesAsync: the bias of a dark exposure.
struct TDarkValueReply {
  std::int32_t DarkValue = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("DarkValue", &TDarkValueReply::DarkValue)};
  }
  bool operator==(const TDarkValueReply&) const = default;
};

// --- TModuleLoading

// GetPosition: the drawer's position code (DrawerPositionOpen: out).
struct TLoadingPositionReply {
  std::int64_t Position = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Position", &TLoadingPositionReply::Position)};
  }
  bool operator==(const TLoadingPositionReply&) const = default;
};
inline constexpr std::int64_t DrawerPositionIn = 1;
inline constexpr std::int64_t DrawerPositionOpen = 5;

// --- TModuleScanner

// TestRead: the barcode, a blank, the quality in percent and "%" ("$$Z 87%");
// empty when nothing was read.
struct TTestReadReply {
  std::string Reading;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Reading", &TTestReadReply::Reading)};
  }
  bool operator==(const TTestReadReply&) const = default;
};

// GetLastRead: what the scanner read as the plate passed it; empty when nothing.
struct TLastReadReply {
  std::string Barcode;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Barcode", &TLastReadReply::Barcode)};
  }
  bool operator==(const TLastReadReply&) const = default;
};

// SoftwareRelease: the release text (empty when the scanner gives none).
struct TSoftwareReleaseReply {
  std::string Release;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Release", &TSoftwareReleaseReply::Release)};
  }
  bool operator==(const TSoftwareReleaseReply&) const = default;
};

// --- TModuleDataServer

// GetInstrumentSystemData: the item as a number in hundredths, then as text.
struct TSystemDataReply {
  std::int64_t Number = 0;
  std::string Value;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Number", &TSystemDataReply::Number),
                      ReplyField("Value", &TSystemDataReply::Value)};
  }
  bool operator==(const TSystemDataReply&) const = default;
};

// InquireAcquisitionBuffer: how many acquisitions the buffer holds, the number of
// the oldest (0 when empty), and every number, oldest first.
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

// --- TModuleResourceServer

// GetAllInstrumentStates: the instrument's state bytes and its serial number.
// The bytes the module reads: the drawer's loading state (byte 15), the lamp
// state (16), the block type (17) and a further system state (18); the others
// belong to modules nothing here reads.
struct TInstrumentStatesReply {
  static constexpr std::size_t LoadingStateByte = 15;
  static constexpr std::size_t LampStateByte = 16;
  static constexpr std::size_t BlockTypeByte = 17;
  static constexpr std::size_t SystemStateByte = 18;
  static constexpr std::size_t StateBytes = 19;

  std::array<std::uint8_t, StateBytes> States{};
  std::string SerialNumber;

  std::uint8_t LoadingState() const { return States[LoadingStateByte]; }
  std::uint8_t LampState() const { return States[LampStateByte]; }
  std::uint8_t BlockType() const { return States[BlockTypeByte]; }
  std::uint8_t SystemState() const { return States[SystemStateByte]; }
  TInstrumentStatesReply& WithLoadingState(std::uint8_t V) { return With(LoadingStateByte, V); }
  TInstrumentStatesReply& WithLampState(std::uint8_t V) { return With(LampStateByte, V); }
  TInstrumentStatesReply& WithBlockType(std::uint8_t V) { return With(BlockTypeByte, V); }
  TInstrumentStatesReply& WithSystemState(std::uint8_t V) { return With(SystemStateByte, V); }

  static constexpr auto Fields() {
    return std::tuple{ReplyField("States", &TInstrumentStatesReply::States),
                      ReplyField("SerialNumber", &TInstrumentStatesReply::SerialNumber)};
  }
  bool operator==(const TInstrumentStatesReply&) const = default;

 private:
  TInstrumentStatesReply& With(std::size_t Byte, std::uint8_t V) {
    States[Byte] = V;
    return *this;
  }
};

// GetFilters: the filter set's name, the filters of each wheel as runs of
// integers (position, wavelength, band width, type, date, six flat-field
// parameters and, for excitation filters, the reference-channel factor), then
// the set's further values. Each integer of a run is a 32-bit value.
struct TFiltersReply {
  static constexpr const char* ExFiltersField = "ExFilters";
  static constexpr const char* EmFiltersField = "EmFilters";

  std::string FilterSet;
  std::vector<std::int64_t> ExFilters;
  std::vector<std::int64_t> EmFilters;
  std::int32_t CoverMarkerExPosition = 0;
  std::int32_t CoverMarkerEmPosition = 0;
  std::int32_t LampIntFilterPosition = 0;
  std::int32_t FluorScalingFactor = 0;
  std::int32_t LampMinIntensity = 0;
  std::int32_t EepromStructureType = 0;

  using T = TFiltersReply;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("FilterSet", &T::FilterSet),
                      ReplyField(ExFiltersField, &T::ExFilters),
                      ReplyField(EmFiltersField, &T::EmFilters),
                      ReplyField("CoverMarkerExPosition", &T::CoverMarkerExPosition),
                      ReplyField("CoverMarkerEmPosition", &T::CoverMarkerEmPosition),
                      ReplyField("LampIntFilterPosition", &T::LampIntFilterPosition),
                      ReplyField("FluorScalingFactor", &T::FluorScalingFactor),
                      ReplyField("LampMinIntensity", &T::LampMinIntensity),
                      ReplyField("EepromStructureType", &T::EepromStructureType)};
  }
  bool operator==(const TFiltersReply&) const = default;
};

// GetInstrumentDevelopmentFlag: the flag's value.
struct TDevelopmentFlagReply {
  std::int64_t Value = 0;
  static constexpr auto Fields() {
    return std::tuple{ReplyField("Value", &TDevelopmentFlagReply::Value)};
  }
  bool operator==(const TDevelopmentFlagReply&) const = default;
};

}  // namespace solvane
