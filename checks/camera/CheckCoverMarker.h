#pragma once

// Lets the camera find the two cover markers with the drawer pressed and no plate
// in, and judges their image coordinates against fixed inclusive ranges.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckCoverMarkerParameters : public TObject {
 public:
  std::string ClassName() const override { return "TCheckCoverMarkerParameters"; }
  // Sets the eight range ends; true.
  bool ReadFromDB();
  bool AreParametersLoaded() const { return FLoaded; }
  // "Parameters not loaded", or the eight ends, one per line.
  std::string Dump() const;

  std::int32_t X1min = 0;
  std::int32_t X1max = 0;
  std::int32_t Y1min = 0;
  std::int32_t Y1max = 0;
  std::int32_t X2min = 0;
  std::int32_t X2max = 0;
  std::int32_t Y2min = 0;
  std::int32_t Y2max = 0;

 private:
  bool FLoaded = false;
};

class TCheckCoverMarkerResults : public TObject {
 public:
  std::string ClassName() const override { return "TCheckCoverMarkerResults"; }
  std::string Dump() const;

  bool CouldConnect = false;
  bool CoordinatesInRange = false;
  std::int32_t X1 = 0;
  std::int32_t Y1 = 0;
  std::int32_t X2 = 0;
  std::int32_t Y2 = 0;
};

class TCheckCoverMarker : public TOrbCheckBase {
 public:
  static constexpr int ProjectPhase = 3;
  static constexpr int WellRadius = 12;
  static constexpr int MWPType = 1;
  static constexpr int ExposureTime = 300;

  TCheckCoverMarker(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckCoverMarker"; }

  void ExecuteCheck() override;
  void ResetCheck() override;

  // One marker search; the coordinates of both markers.
  void GetReferencePointCoordinates(std::int32_t& X1, std::int32_t& Y1, std::int32_t& X2,
                                    std::int32_t& Y2);
  // Judges and publishes both markers; true when both are in range.
  bool AreCoordinatesInRange();

  std::unique_ptr<TCheckCoverMarkerResults> Results;
  std::unique_ptr<TCheckCoverMarkerParameters> Parameters;

 protected:
  ~TCheckCoverMarker() override = default;
};

}  // namespace solvane
