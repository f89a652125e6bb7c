#pragma once

// The property channel: the names a check publishes with their value types, the
// loading-state and lamp-state tables shown as "ModuleState" and the trace levels.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Variant.h"

namespace solvane {

namespace Property {
inline constexpr const char* EnableNextStep = "EnableNextStep";
inline constexpr const char* EnableProgress = "EnableProgress";
inline constexpr const char* ProgressStep = "ProgressStep";
inline constexpr const char* ModuleState = "ModuleState";
inline constexpr const char* ShowErrorDialog = "ShowErrorDialog";
inline constexpr const char* EnableFilterFunction = "EnableFilterFunction";
inline constexpr const char* EnableBarcodeScanning = "EnableBarcodeScanning";

// "OutputValue1" to "OutputValue7": display field N of the check's screen.
std::string OutputValue(int Field);
// "FailedValue1" to "FailedValue7": display field N showing a value that failed.
std::string FailedValue(int Field);

// The display field a name addresses.
struct TDisplayField {
  int Field = 0;
  bool Failed = false;  // published under "FailedValueN"
};
// The field of "OutputValueN" or "FailedValueN"; none for every other name.
std::optional<TDisplayField> DisplayFieldOf(const std::string& Name);

// A Boolean property ("EnableNextStep", "EnableProgress"): true only for a
// Boolean true.
bool IsOn(const TVariant& Value);
}  // namespace Property

namespace TraceLevel {
inline constexpr int Value = 50;     // measured values, raw readings, progress
inline constexpr int Warning = 75;   // warnings and secondary results
inline constexpr int Failure = 100;  // values out of range, failed commands, aborts
}  // namespace TraceLevel

// Display texts of the state bytes; the top bit of the code is ignored.
std::string LoadingStateText(std::uint8_t Code);
std::string LampStateText(std::uint8_t Code);

// Steps done times 100 divided (integer division) by the number of steps.
int ProgressPercent(int StepsDone, int Steps);

}  // namespace solvane
