#pragma once

// The camera: exposure time, dark measurements that show the sensor's bias,
// images reduced to one value per well with per-well read noise, the hot-pixel
// search (the count grows with the exposure) and the cover-marker search, both
// made with the press down on the empty drawer.

#include <array>
#include <cstdint>

#include "sim/SimInstrument.h"

namespace solvane {

class TSimDetection;
class TSimDrawer;

class TSimCamera final : public TSimModel {
 public:
  // Read-out and reduction of one dark frame, on top of the exposure.
  static constexpr TClockMs DarkProcessingMs = 900;
  // The sensor's converter: counts from 0 to this.
  static constexpr std::int64_t HighestCount = 65535;
  static constexpr int Wells = 384;
  static constexpr int WellsPerRead = 96;
  // One read of 96 well values of the last image.
  static constexpr TClockMs ResultMs = 8;
  // The searches' image processing, on top of the exposure.
  static constexpr TClockMs HotPixelProcessingMs = 1500;
  static constexpr TClockMs MarkerProcessingMs = 800;
  // The level a well reads in a short dark image.
  static constexpr std::int64_t WellLevel = 1000;

  TSimCamera(TSimEnvironment& Env, const TSimDetection& Detection, const TSimDrawer& Drawer)
      : FEnv(Env), FDetection(Detection), FDrawer(Drawer) {}

  std::vector<std::string> ScenarioKeys() const override { return {"camera"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  std::int64_t Bias = 312;
  double BiasNoise = 0.4;  // of the frame mean
  std::int64_t ExposureTime = 100;
  TClockMs ReadOutMs = 120;    // of one image, on top of the exposure
  double ReadNoise = 8.0;      // standard deviation of a well's value from image to image
  std::int64_t NoisyWell = 0;  // 1 to 384; 0: none
  double NoisyWellNoise = 60.0;
  bool UnstableImageId = false;  // each read of an image names another image
  std::int64_t HotPixels = 42;   // count at exposure time 1000
  bool HotPixelError = false;
  std::array<std::int64_t, 4> CoverMarkers{155, 968, 1199, 71};  // X1, Y1, X2, Y2
  std::int64_t MissingCoverMarker = 0;                           // 1 or 2; 0: none
  std::int64_t ProjectPhase = 0;
  std::int64_t WellRadius = 0;
  std::int64_t MWPType = 0;

 private:
  void LoadImageKeys(const TScenarioSection& S);
  void LoadSearchKeys(const TScenarioSection& S);
  void TakeImage();
  // The press is down on an empty drawer.
  bool ReadyForSearch() const;
  TSimAnswer SearchCoverMarkers() const;

  TSimEnvironment& FEnv;
  const TSimDetection& FDetection;
  const TSimDrawer& FDrawer;
  std::array<std::int32_t, Wells> FImage{};
  std::int64_t FImageId = 0;
  int FNextRead = 0;
};

}  // namespace solvane
