#pragma once

// The lamp exchange: shows the lamp's operating time and its two intensity
// figures, asks the engineer to confirm the exchange, reports it to the
// instrument and shows the figures again, each intensity marked as passed or
// failed. The exchange itself always passes; declining it fails.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/instrument/Counters.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TExchangeLamp : public TOrbCheckBase {
 public:
  // The lower limit for the second intensity figure on software older than 1.5.
  static constexpr std::int32_t DefaultMinLampIntensity = 4500;
  // The first figure passes while it stays within this distance below the second.
  static constexpr std::int32_t IntensityMargin = 500;
  static constexpr int LampExchangeTimeOut = 130;
  // The operating time counter is shown divided by this.
  static constexpr std::int32_t OperatingTimeDivisor = 60;

  TExchangeLamp(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TExchangeLamp"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  std::uint8_t GetState();
  std::string GetStateAsString();
  // Takes a new snapshot of the counter block into Counters.
  void GetLampCounters();
  std::int32_t GetOperationTime();
  void UpdateAndCheckLampIntensity();

  std::int32_t MinLampIntensity = 0;
  std::unique_ptr<TCounters> Counters;

 protected:
  ~TExchangeLamp() override = default;
};

}  // namespace solvane
