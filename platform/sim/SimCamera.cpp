#include "platform/sim/SimCamera.h"

#include <cmath>

#include "platform/instrument/CamReplies.h"
#include "platform/sim/SimDetection.h"
#include "platform/sim/SimDrawer.h"

namespace solvane {

namespace {
double NonNegativeReal(const TScenarioSection& S, const char* Key, double Current, double Max) {
  const double V = S.Real(Key, Current);
  if (!(V >= 0 && V <= Max)) {
    throw EScenarioError(S.FieldPath(Key) + ": expected a number from 0 to " +
                         std::to_string(static_cast<std::int64_t>(Max)));
  }
  return V;
}

std::int64_t IntIn(const TScenarioSection& S, const char* Key, std::int64_t Current,
                   std::int64_t Min, std::int64_t Max) {
  const std::int64_t V = S.Int(Key, Current);
  if (V < Min || V > Max) {
    throw EScenarioError(S.FieldPath(Key) + ": expected an integer from " + std::to_string(Min) +
                         " to " + std::to_string(Max));
  }
  return V;
}
}  // namespace

void TSimCamera::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"bias", "bias_noise", "read_out_ms", "read_noise", "noisy_well", "noisy_well_noise",
              "unstable_image_id", "hot_pixels", "hot_pixel_error", "cover_markers",
              "missing_cover_marker"});
  Bias = S.Int("bias", Bias);
  BiasNoise = S.Real("bias_noise", BiasNoise);
  LoadImageKeys(S);
  LoadSearchKeys(S);
}

void TSimCamera::LoadImageKeys(const TScenarioSection& S) {
  ReadOutMs = static_cast<TClockMs>(
      IntIn(S, "read_out_ms", static_cast<std::int64_t>(ReadOutMs), 0, 60000));
  ReadNoise = NonNegativeReal(S, "read_noise", ReadNoise, 10000);
  NoisyWell = IntIn(S, "noisy_well", NoisyWell, 0, Wells);
  NoisyWellNoise = NonNegativeReal(S, "noisy_well_noise", NoisyWellNoise, 10000);
  UnstableImageId = S.Bool("unstable_image_id", UnstableImageId);
}

void TSimCamera::LoadSearchKeys(const TScenarioSection& S) {
  HotPixels = IntIn(S, "hot_pixels", HotPixels, 0, 1000000);
  HotPixelError = S.Bool("hot_pixel_error", HotPixelError);
  const auto Markers =
      S.Ints("cover_markers", {CoverMarkers.begin(), CoverMarkers.end()}, CoverMarkers.size());
  for (std::size_t I = 0; I < Markers.size(); ++I) {
    if (Markers[I] < 0 || Markers[I] > 4095) {
      throw EScenarioError(S.FieldPath("cover_markers") + ": image coordinates run from 0 to 4095");
    }
    CoverMarkers[I] = Markers[I];
  }
  MissingCoverMarker = IntIn(S, "missing_cover_marker", MissingCoverMarker, 0, 2);
}

void TSimCamera::TakeImage() {
  ++FImageId;
  FNextRead = 0;
  for (int W = 0; W < Wells; ++W) {
    const double Noise = (W + 1 == NoisyWell) ? NoisyWellNoise : ReadNoise;
    FImage[static_cast<std::size_t>(W)] =
        WellLevel + static_cast<std::int64_t>(std::lround(FEnv.Noise(Noise)));
  }
}

bool TSimCamera::ReadyForSearch() const {
  return FDrawer.ZPosition() == TSimDrawer::PressZ && !FDrawer.PlatePresent;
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
    A.Reply.Set("DarkValue", Bias + static_cast<std::int64_t>(std::lround(FEnv.Noise(BiasNoise))));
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
