#include "checks/camera/MeasureNoise.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "platform/instrument/CamReplies.h"
#include "platform/jobs/Acquisition.h"
#include "platform/jobs/Properties.h"

namespace solvane {

TMeasureNoise::TMeasureNoise(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {}

int TMeasureNoise::WellsOfBlockType(std::int64_t BlockType) {
  return std::in_range<TEBlockType>(BlockType)
             ? TOrbCommon::GetNumberOfAcq(static_cast<TEBlockType>(BlockType))
             : 0;
}

std::int64_t TMeasureNoise::ReadBlockType() {
  return GetBlockType();
}

void TMeasureNoise::InitCheck() {
  TOrbCheckBase::InitCheck();
  FPaused.emplace(*this);
  NumberOfSamples = WellsOfBlockType(ReadBlockType());
}

void TMeasureNoise::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules({.Loading = true,
               .Scanner = true,
               .BlockThermoCycler = true,
               .Detection = true,
               .Camera = true});
  const bool Passed = CheckReadoutNoise();
  CheckDone(Passed);
  FPaused.reset();
}

bool TMeasureNoise::CheckReadoutNoise() {
  FImages = {};
  FSample = {};
  FStdDevs = {};
  CtrlDetectionControl.MoveEXEMToPosition(0, 0, Response(), DefaultTimeOut);
  CtrlRawdataReduction.SetExposureTime(ExposureTime, Response(), DefaultTimeOut);
  NotifyId(1, false);
  Notify(Property::EnableProgress, true);
  TakeImages();
  Notify(Property::EnableProgress, false);
  NotifyId(2, false);
  Notify(Property::EnableProgress, true);
  if (NumberOfSamples <= 0) {
    // Nothing to analyse: without wells the noise figure has no value, so the
    // check fails rather than report one.
    AddTraceEntry(TraceLevel::Failure, "No wells to analyse: the block type is undefined.");
    Notify(Property::EnableProgress, false);
    return false;
  }
  if (!AnalyseSamples()) {
    return false;
  }
  const double Average = SumOfStdDevs() / NumberOfSamples;
  AddTraceEntry(TraceLevel::Value, "AvgStdDev: " + FormatFloat(Pattern, Average));
  Notify(Property::EnableProgress, false);
  Notify(Property::OutputValue(1), "");
  Notify(Property::OutputValue(2), "");
  Notify(Property::OutputValue(3), FormatFloat(Pattern, Average));
  return true;
}

void TMeasureNoise::TakeImages() {
  for (int T = 1; T <= Images; ++T) {
    Notify(Property::ProgressStep, ProgressPercent(T, Images));
    GetPicture(FImages[static_cast<std::size_t>(T - 1)]);
  }
}

bool TMeasureNoise::AnalyseSamples() {
  for (int K = 1; K <= NumberOfSamples; ++K) {
    Notify(Property::ProgressStep, ProgressPercent(K, NumberOfSamples));
    for (int T = 0; T < Images; ++T) {
      FSample[static_cast<std::size_t>(T)] =
          FImages[static_cast<std::size_t>(T)][static_cast<std::size_t>(K - 1)];
    }
    const double StdDev = CalcStDev(FSample, 1, Images);
    FStdDevs[static_cast<std::size_t>(K - 1)] = StdDev;
    if (StdDev > HighestStdDev) {
      const double Average = SumOfStdDevs() / K;
      AddTraceEntry(TraceLevel::Value, "Failed Value Sample Index: " + std::to_string(K) +
                                           "CurStdDev: " + FormatFloat(Pattern, StdDev) +
                                           "AvgStdDev: " + FormatFloat(Pattern, Average));
      Notify(Property::OutputValue(1), std::to_string(K));
      Notify(Property::FailedValue(2), FormatFloat(Pattern, StdDev));
      Notify(Property::OutputValue(3), FormatFloat(Pattern, Average));
      return false;
    }
  }
  return true;
}

double TMeasureNoise::SumOfStdDevs() const {
  return std::accumulate(FStdDevs.begin(), FStdDevs.end(), 0.0);
}

void TMeasureNoise::GetPicture(TPicture& Picture) {
  CtrlRawdataReduction.TriggerImage(Response(), DefaultTimeOut);
  const int Reads = WellsOfBlockType(ReadBlockType()) / WellsPerRead;
  if (Reads == 0) {
    AddTraceEntry(TraceLevel::Failure, "Block Type is undefined.");
    return;
  }
  std::int64_t PreviousId = 0;
  for (int I = 0; I < Reads; ++I) {
    CtrlRawdataReduction.GetResult(Response(), DefaultTimeOut);
    const auto Result = ReplyOf<TImageResultReply>(Response());
    if (I > 0 && Result.ImageId != PreviousId) {
      AddTraceEntry(TraceLevel::Failure, "Failure reading the image (ImageID is not constant)." +
                                             std::to_string(Result.ImageId) + " " +
                                             std::to_string(PreviousId));
    }
    PreviousId = Result.ImageId;
    const std::size_t Count = std::min<std::size_t>(Result.Wells.size(), WellsPerRead);
    for (std::size_t J = 0; J < Count; ++J) {
      Picture[static_cast<std::size_t>(I) * WellsPerRead + J] = Result.Wells[J];
    }
  }
}

double TMeasureNoise::CalcStDev(TSampleBuffer Data, int Start, int Count) {
  if (Count <= 1) {
    return 0;
  }
  double Sum = 0;
  double SumSq = 0;
  for (int I = Start - 1; I <= Start + Count - 2; ++I) {
    const double X = Data.at(static_cast<std::size_t>(I));
    Sum += X;
    SumSq += X * X;
  }
  const double Variance = std::max(0.0, (SumSq - Sum * Sum * (1.0 / Count)) * (1.0 / (Count - 1)));
  return std::sqrt(Variance);
}

}  // namespace solvane
