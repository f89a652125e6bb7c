#pragma once

// Reads the instrument's five supply voltages once and shows them in volts. It
// judges nothing: the engineer reads the values, and the check always passes.

#include <cstdint>
#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckPowerSupply : public TOrbCheckBase {
 public:
  TCheckPowerSupply(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckPowerSupply"; }

  void ExecuteCheck() override;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckPowerSupply() override = default;

 private:
  void PublishVoltage(std::int32_t MilliVolts, const std::string& Name);
};

}  // namespace solvane
