#pragma once

// Verifies that the excitation wheel's dark filter (the one registered with
// wavelength 0) blocks the light: the reference channel, read once at that
// position, must not exceed MaxDarkFilterRefValue.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/Parameters.h"

namespace solvane {

class TCheckFilterDarkPositionParameter : public TTestParameters {
 public:
  explicit TCheckFilterDarkPositionParameter(int Number = 0);
  TCheckFilterDarkPositionParameter(int Number, const TJobContext& Context);
  std::string ClassName() const override { return "TCheckFilterDarkPositionParameter"; }
  // Loads MaxDarkFilterRefValue from the test-parameter store; true when found.
  bool ReadFromXml() override;

  TParameter& MaxDarkFilterRefValue;
};

class TCheckFilterDarkPosition : public TOrbCheckBase {
 public:
  static constexpr int FirstExPosition = 2;
  static constexpr int IntegrationTime = 100;

  TCheckFilterDarkPosition(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckFilterDarkPosition"; }

  void ExecuteCheck() override;
  void ResetCheck() override;

  // Wheel position of the wavelength-0 excitation filter; -1 when there is none
  // or the filter set cannot be read.
  int GetDarkFilterPosition();

  std::unique_ptr<TCheckFilterDarkPositionParameter> Parameters;
  std::int32_t DarkRefValue = 0;

 protected:
  ~TCheckFilterDarkPosition() override = default;
};

}  // namespace solvane
