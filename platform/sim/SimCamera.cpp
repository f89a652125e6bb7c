#include "platform/sim/SimCamera.h"

#include <cmath>

namespace solvane {

void TSimCamera::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"bias", "bias_noise"});
  Bias = S.Int("bias", Bias);
  BiasNoise = S.Real("bias_noise", BiasNoise);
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
    A.Reply.Set("DarkValue", Bias + static_cast<std::int64_t>(std::lround(FEnv.Noise(BiasNoise))));
    A.Duration = static_cast<TClockMs>(ExposureTime) + DarkProcessingMs;
    return A;
  });
}

}  // namespace solvane
