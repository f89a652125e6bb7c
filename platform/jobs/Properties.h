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

// What a check knows of display field N beyond the text it shows: the value as
// measured (the field shows it rounded) and the limit it judges the field
// against where the instrument supplies that limit at run time. Kept in the
// record with the field, not shown. The value is a number.
enum class TFieldDetail {
  Measured,  // "MeasuredValueN": the field's value as measured, before rounding
  AtLeast,   // "LimitAtLeastN": the field passes at this value or above
  Above,     // "LimitAboveN": the field passes above this value
  AtMost,    // "LimitAtMostN": the field passes at this value or below
  Below,     // "LimitBelowN": the field passes below this value
};
std::string FieldDetail(TFieldDetail Detail, int Field);
struct TFieldDetailName {
  TFieldDetail Detail = TFieldDetail::Measured;
  int Field = 0;
};
// The detail and field of such a name; none for every other name.
std::optional<TFieldDetailName> FieldDetailOf(const std::string& Name);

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
