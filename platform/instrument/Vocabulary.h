#pragma once

// The instrument's state codes and the names every layer shares, spelled here
// once: the checks, the framework, the simulated instrument, the engine and the
// terminal include this header; the station page keeps copies of the names it
// uses, which tests/platform/VocabularyTest.cpp holds to this header. Depends on
// nothing, so the lowest layer (the command layer) can carry it.

#include <array>
#include <cstdint>

namespace solvane {

// A state byte of the instrument's states report: the code in the low seven bits,
// a flag in the top bit that the display texts ignore.
inline constexpr std::uint8_t StateFlagBit = 0x80;
constexpr std::uint8_t StateCodeOf(std::uint8_t Byte) {
  return static_cast<std::uint8_t>(Byte & (StateFlagBit - 1u));
}

// The loading-state byte: where the drawer and the plate are.
namespace LoadingCode {
inline constexpr std::uint8_t Undefined = 0;
inline constexpr std::uint8_t Failure = 1;
inline constexpr std::uint8_t Closed = 2;   // drawer in, no plate
inline constexpr std::uint8_t Loaded = 3;   // drawer in with a plate
inline constexpr std::uint8_t Open = 4;     // drawer out
inline constexpr std::uint8_t Pressed = 5;  // the press down on the plate
// Display texts by code.
inline constexpr std::array<const char*, 6> Texts = {"Undefined", "Failure", "Closed",
                                                     "Loaded",    "Open",    "Pressed"};
}  // namespace LoadingCode

// The lamp-state byte.
namespace LampCode {
inline constexpr std::uint8_t Undefined = 0;
inline constexpr std::uint8_t Failure = 1;
inline constexpr std::uint8_t Off = 2;
inline constexpr std::uint8_t Warmup = 3;  // switched on, not yet at its level
inline constexpr std::uint8_t On = 4;
// Display texts by code.
inline constexpr std::array<const char*, 5> Texts = {"Undefined", "Failure", "Off", "Warmup", "On"};
}  // namespace LampCode

// The text of a code beyond a table's end.
inline constexpr const char* UnknownStateText = "None";

// The display fields of a check's screen, published as "OutputValueN" (or
// "FailedValueN" for a value that failed), N from 1 to Count.
namespace DisplayFieldName {
inline constexpr const char* Output = "OutputValue";
inline constexpr const char* Failed = "FailedValue";
inline constexpr int Count = 7;
}  // namespace DisplayFieldName

// A filter set's fields by the names the engineer's edits, the terminal's table,
// the station page and the run's filter object use.
namespace FilterFieldName {
// The targets of an edit: the excitation (ex) or emission (em) filter at a wheel
// position ("ex3"), or the set as a whole.
inline constexpr const char* Excitation = "ex";
inline constexpr const char* Emission = "em";
inline constexpr const char* Set = "set";

// Every filter's fields, in the table's order.
inline constexpr const char* WaveLength = "waveLength";
inline constexpr const char* BandWidth = "bandWidth";
inline constexpr const char* Type = "type";
inline constexpr const char* Date = "date";
inline constexpr std::array<const char*, 4> OfEveryFilter = {WaveLength, BandWidth, Type, Date};
// The flat-field parameters "param1" to "param6", after them.
inline constexpr const char* FlatFieldParam = "param";
inline constexpr int FlatFieldParams = 6;
// Last, on excitation filters only.
inline constexpr const char* RefChannelFactor = "refChannelFactor";

// The set's own values.
inline constexpr const char* CoverMarkerEx = "coverMarkerEx";
inline constexpr const char* CoverMarkerEm = "coverMarkerEm";
inline constexpr const char* LampIntFilter = "lampIntFilter";
inline constexpr const char* FluorScalingFactor = "fluorScalingFactor";
inline constexpr const char* LampMinIntensity = "lampMinIntensity";
inline constexpr const char* EepromStructureType = "eepromStructureType";
inline constexpr std::array<const char*, 6> OfTheSet = {CoverMarkerEx,    CoverMarkerEm,
                                                        LampIntFilter,    FluorScalingFactor,
                                                        LampMinIntensity, EepromStructureType};
}  // namespace FilterFieldName

}  // namespace solvane
