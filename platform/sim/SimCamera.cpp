#include "platform/sim/SimCamera.h"

#include <algorithm>
#include <cmath>

namespace solvane {

void TSimCamera::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"bias", "bias_noise"});
  Bias = S.IntIn("bias", Bias, 0, HighestCount);
  BiasNoise = S.RealIn("bias_noise", BiasNoise, 0, HighestCount);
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
  Add("TCtrlRawdataReduction.MeasureDarkValuesAsync", [this](const TLinkArgs&) {
    TSimAnswer A;
    // The converter's counts run from 0 to HighestCount: a noisy mean saturates there.
    const double Dark = std::clamp(static_cast<double>(Bias) + FEnv.Noise(BiasNoise), 0.0,
                                   static_cast<double>(HighestCount));
    A.Reply = ToLinkReply(TDarkValueReply{SaturatedReading(Dark)});
    A.Duration = static_cast<TClockMs>(ExposureTime) + DarkProcessingMs;
    return A;
  });
}

}  // namespace solvane
