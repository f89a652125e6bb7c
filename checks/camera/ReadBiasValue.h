#pragma once

// Reads the camera's bias value (the signal level of a dark exposure) and judges
// it against the fixed range 50 to 1000, both inclusive.

#include <cstdint>
#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TReadBiasValue : public TOrbCheckBase {
 public:
  static constexpr int ExposureTime = 500;
  static constexpr std::int32_t LowestBias = 50;
  static constexpr std::int32_t HighestBias = 1000;
  static constexpr int DarkMeasurementTimeOut = 60;

  TReadBiasValue(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TReadBiasValue"; }

  void ExecuteCheck() override;
  void ResetCheck() override;

  std::int32_t GetBiasValue();

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TReadBiasValue() override = default;
};

}  // namespace solvane
