#pragma once

// The instrument's counter block (data block 51) and TCounters, the snapshot
// built from its text.
//
// The block is text: one decimal 32-bit integer per line, lines ended by LF or
// CR LF (the last line may lack its end), in this fixed order:
//
//   line 0  lamp operating time counter (the instrument's unit; shown divided by 60)
//   line 1  first lamp intensity figure
//   line 2  second lamp intensity figure
//   line 3  minimum lamp intensity (the lower limit for the second figure)
//
// A leading "-" marks a negative value; no blanks, no other signs, no thousands
// separators. Any other text (a missing or extra line, a line that is not such an
// integer, a value beyond 32 bits) is refused with ECountersFormat naming the line.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/jobs/Subject.h"

namespace solvane {

// The data block that holds the counters.
inline constexpr int CounterBlockNumber = 51;

class ECountersFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCounters : public TObject {
 public:
  TCounters() = default;
  // Parses the counter block's text; throws ECountersFormat when it is malformed.
  explicit TCounters(const std::string& Text);

  std::string ClassName() const override { return "TCounters"; }

  // The counter block's text for these values (what the instrument sends).
  std::string Text() const;

  std::int32_t LampOperatingTime = 0;
  std::int32_t LampIntensity1 = 0;
  std::int32_t LampIntensity2 = 0;
  std::int32_t LampMinIntensity = 0;

  bool operator==(const TCounters& Other) const {
    return LampOperatingTime == Other.LampOperatingTime && LampIntensity1 == Other.LampIntensity1 &&
           LampIntensity2 == Other.LampIntensity2 && LampMinIntensity == Other.LampMinIntensity;
  }

 private:
  // The fields in block order, with the names the format errors use.
  struct TField {
    const char* Name;
    std::int32_t TCounters::*Member;
  };
  static const std::array<TField, 4> Fields;
};

}  // namespace solvane
