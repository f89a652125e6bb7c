#include "checks/optics/CheckLampStability.h"

#include <cmath>
#include <numeric>

#include "platform/instrument/OpticsReplies.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

namespace {

double Mean(std::span<const double> Values) {
  return std::accumulate(Values.begin(), Values.end(), 0.0) / static_cast<double>(Values.size());
}

// Stops the sampling however the run is left, so no sample is taken for a run that is over.
class TTimerStop {
 public:
  explicit TTimerStop(TTimer& Timer) : FTimer(Timer) {}
  ~TTimerStop() { FTimer.SetEnabled(false); }
  TTimerStop(const TTimerStop&) = delete;
  TTimerStop& operator=(const TTimerStop&) = delete;

 private:
  TTimer& FTimer;
};

}  // namespace

TCheckLampStability::TCheckLampStability(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      DataTimer(
          std::make_unique<TTimer>(Context.Ui, SampleInterval, [this] { DoGetDataTimer(); })) {}

TCheckLampStability::~TCheckLampStability() {
  DataTimer->SetEnabled(false);
  DataTimer.reset();
}

void TCheckLampStability::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  // Each run judges its own sixty samples, never those of an earlier run.
  SampleCount = 0;
  Samples.clear();
  InitModules({.Detection = true, .Camera = true});
  NotifyId(5, false);
  if (HasDOVAVSoftwareVersion()) {
    CtrlDetectionControl.GetLampIntFilter(Response(), DefaultTimeOut);
    LampFilterPosition = ReplyOf<TFilterPositionReply>(Response()).ExPosition;
  }
  CtrlDetectionControl.MoveEXEMToPosition(LampFilterPosition, 0, Response(), DefaultTimeOut);
  CtrlDetectionControl.SetIntTime(IntegrationTime, Response(), DefaultTimeOut);
  {
    const TTimerStop Stop(*DataTimer);
    DataTimer->SetEnabled(true);
    while (DataTimer->Enabled()) {
      Sleep(static_cast<int>(SampleInterval));
    }
  }
  const bool Judged = doCalcMain(Samples, true);
  // Sampling that ended early (a failed reading) judged only part of the minute.
  const bool Complete = SampleCount >= SamplesPerRun;
  if (!Complete) {
    AddTraceEntry(TraceLevel::Failure, "Measuring aborted after " + std::to_string(SampleCount) +
                                           " of " + std::to_string(SamplesPerRun) + " values.");
  }
  CheckDone(Judged && Complete);
}

void TCheckLampStability::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

void TCheckLampStability::DoGetDataTimer() {
  RunTimerGuarded(*this, *DataTimer, {true, ""}, [&] {
    // A reading that fails adds no sample: the series holds only what was measured.
    CtrlDetectionControl.GetRefChannelValue(DataTimerResponse, DefaultTimeOut);
    const double Value = ReplyOf<TRefChannelReply>(DataTimerResponse).Value;
    ++SampleCount;
    Samples.push_back(Value);
    NotifyUser("Measuring value " + std::to_string(SampleCount) + " of " +
               std::to_string(SamplesPerRun));
    doCalcMain(Samples, false);
    if (SampleCount >= SamplesPerRun) {
      DataTimer->SetEnabled(false);
    }
  });
}

bool TCheckLampStability::doCalcMain(std::span<const double> Values, bool Trace) {
  if (Values.size() >= 2 && Mean(Values) > 0) {
    const bool StdDev = doCalcStdDev(Values, Trace);
    const bool Drift = doCalcRegressionLine(Values, Trace);
    const bool Average = doCalcAverage(Values, Trace);
    return StdDev && Drift && Average;
  }
  doCalcAverage(Values, false);
  Notify(Property::FailedValue(2), "--");
  Notify(Property::FailedValue(3), "--");
  return false;
}

bool TCheckLampStability::doCalcAverage(std::span<const double> Values, bool Trace) {
  const double M = Values.empty() ? 0.0 : Mean(Values);
  const std::string Text = FormatFloat(",##0.00", M);
  Notify(Property::OutputValue(1), Text);
  if (Trace) {
    AddTraceEntry(TraceLevel::Warning, "Average: " + Text);
  }
  return true;
}

bool TCheckLampStability::doCalcStdDev(std::span<const double> Values, bool Trace) {
  const double M = Mean(Values);
  double Squares = 0;
  for (const double V : Values) {
    Squares += (V - M) * (V - M);
  }
  const double S = std::sqrt(Squares / static_cast<double>(Values.size() - 1));
  const double R = S * 100 / M;
  const bool Passed = R < StdDevLimitPercent;
  const std::string Text = FormatFloat("0.00", R) + "%";
  Notify(Passed ? Property::OutputValue(2) : Property::FailedValue(2), Text);
  if (Trace) {
    const std::string Tail = Text + " (" + FormatFloat(",##0.00", S) + ")";
    AddTraceEntry(
        Passed ? TraceLevel::Value : TraceLevel::Warning,
        (Passed ? "Standard Deviation in tolerance: " : "Standard Deviation over tolerance: ") +
            Tail);
  }
  return Passed;
}

bool TCheckLampStability::doCalcRegressionLine(std::span<const double> Values, bool Trace) {
  const auto N = static_cast<std::int32_t>(Values.size());
  double Sxy = 0;
  double Sy = 0;
  double Sx = 0;
  double Sxx = 0;
  for (std::int32_t I = 1; I <= N; ++I) {
    const double Y = Values[static_cast<std::size_t>(I - 1)];
    Sxy += I * Y;
    Sy += Y;
    Sx += I;
    Sxx += I * I;
  }
  const double Numerator = N * Sxy - Sx * Sy;
  const double Denominator = N * Sxx - Sx * Sx;
  const double Slope = Numerator / Denominator;
  const double Drift = Slope * N;
  const double R = Drift / Mean(Values) * 100;
  const bool Passed = -DriftLimitPercent < R && R < DriftLimitPercent;
  const std::string Text = FormatFloat(",##0.00", R) + " %";
  Notify(Passed ? Property::OutputValue(3) : Property::FailedValue(3), Text);
  if (Trace) {
    AddTraceEntry(
        Passed ? TraceLevel::Value : TraceLevel::Warning,
        (Passed ? "Standard Deviation in tolerance: " : "Standard Deviation over tolerance: ") +
            Text);
  }
  return Passed;
}

}  // namespace solvane
