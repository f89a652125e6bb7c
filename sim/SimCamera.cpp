#include "sim/SimCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/instrument/CamReplies.h"
#include "sim/SimDetection.h"
#include "sim/SimDrawer.h"

namespace solvane {

void TSimCamera::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"bias", "bias_noise", "read_out_ms", "read_noise", "noisy_well", "noisy_well_noise",
              "unstable_image_id", "hot_pixels", "hot_pixel_error", "cover_markers",
              "missing_cover_marker"});
  // The bias is the dark frame's mean after the camera's offset correction: a
  // signed 32-bit figure, negative when the correction overshoots.
  Bias = S.IntIn("bias", Bias, std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max());
  BiasNoise = S.RealIn("bias_noise", BiasNoise, 0, HighestCount);
  LoadImageKeys(S);
  LoadSearchKeys(S);
}

void TSimCamera::LoadImageKeys(const TScenarioSection& S) {
  ReadOutMs =
      static_cast<TClockMs>(S.IntIn("read_out_ms", static_cast<std::int64_t>(ReadOutMs), 0, 60000));
  ReadNoise = S.RealIn("read_noise", ReadNoise, 0, 10000);
  NoisyWell = S.IntIn("noisy_well", NoisyWell, 0, Wells);
  NoisyWellNoise = S.RealIn("noisy_well_noise", NoisyWellNoise, 0, 10000);
  UnstableImageId = S.Bool("unstable_image_id", UnstableImageId);
}

void TSimCamera::LoadSearchKeys(const TScenarioSection& S) {
  HotPixels = S.IntIn("hot_pixels", HotPixels, 0, 1000000);
  HotPixelError = S.Bool("hot_pixel_error", HotPixelError);
  // Image coordinates run from 0 to 4095.
  const auto Markers = S.IntsIn("cover_markers", {CoverMarkers.begin(), CoverMarkers.end()},
                                CoverMarkers.size(), 0, 4095);
  std::copy(Markers.begin(), Markers.end(), CoverMarkers.begin());
  MissingCoverMarker = S.IntIn("missing_cover_marker", MissingCoverMarker, 0, 2);
}

void TSimCamera::TakeImage() {
  ++FImageId;
  FNextRead = 0;
  for (int W = 0; W < Wells; ++W) {
    const double Noise = (W + 1 == NoisyWell) ? NoisyWellNoise : ReadNoise;
    FImage[static_cast<std::size_t>(W)] = SaturatedReading(
        static_cast<double>(WellLevel + static_cast<std::int64_t>(std::lround(FEnv.Noise(Noise)))));
  }
}

bool TSimCamera::ReadyForSearch() const {
  return FDrawer.PressDown() && !FDrawer.PlatePresent;
}

TSimAnswer TSimCamera::SearchCoverMarkers() const {
  TCoverMarkerSearchReply Found;
  // The markers show only through the marker detection filter, with the press down.
  const bool Visible = ReadyForSearch() &&
                       FDetection.ExPosition == FDetection.CoverMarkerExPosition &&
                       FDetection.EmPosition == FDetection.CoverMarkerEmPosition;
  if (Visible && MissingCoverMarker != 1) {
    Found.X1 = static_cast<std::int32_t>(CoverMarkers[0]);
    Found.Y1 = static_cast<std::int32_t>(CoverMarkers[1]);
  }
  if (Visible && MissingCoverMarker != 2) {
    Found.X2 = static_cast<std::int32_t>(CoverMarkers[2]);
    Found.Y2 = static_cast<std::int32_t>(CoverMarkers[3]);
  }
  return {ToLinkReply(Found), static_cast<TClockMs>(ExposureTime) + MarkerProcessingMs};
}

void TSimCamera::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TCtrlRawdataReduction.SetExposureTime", [this](const TLinkArgs& Args) {
    const auto Time = IntArg(Args, 0, "SetExposureTime");
    TSimAnswer A;
    A.Duration = 15;
    if (Time <= 0) {
      A.Reply.Common = {true, 4, "exposure time must be positive"};
      return A;
    }
    ExposureTime = Time;
    return A;
  });
  auto Setting = [](std::int64_t& Field, const char* Command) {
    return [&Field, Command](const TLinkArgs& Args) {
      Field = IntArg(Args, 0, Command);
      return TSimAnswer{{}, 15};
    };
  };
  Add("TCtrlRawdataReduction.SetProjectPhase", Setting(ProjectPhase, "SetProjectPhase"));
  Add("TCtrlRawdataReduction.SetWellRadius", Setting(WellRadius, "SetWellRadius"));
  Add("TCtrlRawdataReduction.SetMWPType", Setting(MWPType, "SetMWPType"));
  Add("TCtrlRawdataReduction.MeasureDarkValuesAsync", [this](const TLinkArgs&) {
    TSimAnswer A;
    // A noisy mean saturates at the ends of what the reply carries.
    A.Reply = ToLinkReply(
        TDarkValueReply{SaturatedReading(static_cast<double>(Bias) + FEnv.Noise(BiasNoise))});
    A.Duration = static_cast<TClockMs>(ExposureTime) + DarkProcessingMs;
    return A;
  });
  Add("TCtrlRawdataReduction.TriggerImage", [this](const TLinkArgs&) {
    TakeImage();
    return TSimAnswer{{}, static_cast<TClockMs>(ExposureTime) + ReadOutMs};
  });
  Add("TCtrlRawdataReduction.GetResult", [this](const TLinkArgs&) {
    TImageResultReply R;
    R.ImageId = UnstableImageId ? FImageId * 100 + FNextRead : FImageId;
    const auto From = static_cast<std::size_t>(FNextRead % (Wells / WellsPerRead)) * WellsPerRead;
    R.Wells.assign(FImage.begin() + static_cast<std::ptrdiff_t>(From),
                   FImage.begin() + static_cast<std::ptrdiff_t>(From + WellsPerRead));
    ++FNextRead;
    return TSimAnswer{ToLinkReply(R), ResultMs};
  });
  Add("TCtrlRawdataReduction.SearchHotPixelsAsync", [this](const TLinkArgs&) {
    THotPixelSearchReply R;
    if (HotPixelError || !ReadyForSearch()) {
      R.Error = 1;
    } else {
      R.Count = static_cast<std::int32_t>(
          std::lround(static_cast<double>(HotPixels) * static_cast<double>(ExposureTime) / 1000));
    }
    return TSimAnswer{ToLinkReply(R), static_cast<TClockMs>(ExposureTime) + HotPixelProcessingMs};
  });
  Add("TCtrlRawdataReduction.SearchCoverMarkerAsync",
      [this](const TLinkArgs&) { return SearchCoverMarkers(); });
}

}  // namespace solvane
