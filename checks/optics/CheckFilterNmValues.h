#pragma once

// The filter wavelength values check: reads the reference channel dark with the
// lamp off, dark with the lamp on and stable, repeatedly through the
// lamp-intensity filter, and once through each of the six excitation filter
// positions, and passes when every position reading lies within the limits of
// the instrument's filter set. It runs unattended and waits at least four minutes
// for the lamp.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/Parameters.h"

namespace solvane {

class TCheckFilterNmParameters : public TTestParameters {
 public:
  // The filter set whose limits the set carries.
  static constexpr const char* FilterSetVT730II = "VT730 II";
  static constexpr int Positions = 6;

  explicit TCheckFilterNmParameters(int CheckNumber = 0, std::string FilterSetName = "");
  std::string ClassName() const override { return "TCheckFilterNmParameters"; }

  // Sets the values in parameter order; false as soon as one lies outside its limits.
  bool ReadFromDB() override;
  // Loads "Integrationtime 1" from the stored parameters.
  bool ReadFromXml() override;

  // "Min Integrationtime Pos.N", "Min Value Pos N", "Max Value Pos N".
  static std::string MinIntegrationTimeName(int Position);
  static std::string MinValueName(int Position);
  static std::string MaxValueName(int Position);

  std::string FilterSet;
};

class TCheckFilterNmResults : public TTestResults {
 public:
  static constexpr int ExFilter2Readings = 100;

  TCheckFilterNmResults();
  std::string ClassName() const override { return "TCheckFilterNmResults"; }

  // "Reference Channel ExFilter2 #N" (N from 1), "Reference Channel Filter Pos N".
  static std::string ExFilter2Name(int Number);
  static std::string FilterPosName(int Position);
};

class TCheckFilterNmValues : public TOrbCheckBase {
 public:
  static constexpr int ReadingFailed = 65535;
  static constexpr TClockMs LampOffWaitMs = 120000;
  static constexpr TClockMs LampOnWaitMs = 120000;
  static constexpr TClockMs LampPollMs = 2000;
  static constexpr int LampPolls = 100;
  static constexpr TClockMs PositionWaitMs = 1000;
  static constexpr int DarkIntegrationTime = 10;
  static constexpr int LampFilterExWaveLength = 483;
  static constexpr int LampFilterEmWaveLength = 533;

  TCheckFilterNmValues(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckFilterNmValues"; }

  void ExecuteCheck() override;
  void ResetCheck() override;

  bool SetIntegrationTime(int Time);
  int ReadReferenceChannel();
  bool SetFilters(int ExWaveLength, int EmWaveLength);
  bool AreExFiltersOkay();

  std::unique_ptr<TCheckFilterNmParameters> Parameters;
  std::unique_ptr<TCheckFilterNmResults> Results;

 private:
  // The lamp is switched on and its stability bit polled; false when a status
  // request failed. Stable tells whether the bit came.
  bool WaitForStableLamp(bool& Stable);
  bool LampStableBit(bool& Stable);
  // The readings with the lamp on: dark, through the lamp-intensity filter and at
  // the six positions. Gives the verdict unless the lamp never became stable.
  void MeasureWithLamp(int MarkerPosition);
  void Fail();
  int ParameterValue(const std::string& Name) const;
  TParameter& Result(const std::string& Name) const;

 protected:
  ~TCheckFilterNmValues() override;
};

}  // namespace solvane
