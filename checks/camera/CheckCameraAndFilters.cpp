#include "checks/camera/CheckCameraAndFilters.h"

#include "checks/camera/CameraGuards.h"
#include "framework/Properties.h"
#include "platform/jobs/Variant.h"

namespace solvane {

// Hands a sub-check's reports on to the composite's observers, so the record
// shows what each sub-check did. Its progress is the composite's; its other
// values go to the trace under its job name, since the composite's display
// lines carry the verdicts. Once the composite is
// ended, the running sub-check is ended with it.
class TCheckCameraAndFilters::TRelay final : public IJobObserver {
 public:
  TRelay(TCheckCameraAndFilters& Owner, TOrbCheckBase& Sub) : FOwner(Owner), FSub(Sub) {
    FSub.Attach(this);
  }
  ~TRelay() override { FSub.Detach(this); }
  TRelay(const TRelay&) = delete;
  TRelay& operator=(const TRelay&) = delete;

  void OnValue(const std::string& Name, const TVariant& Value) override {
    Pass();
    if (Name == Property::EnableProgress || Name == Property::ProgressStep) {
      FOwner.Notify(Name, Value);
      return;
    }
    FOwner.AddTraceEntry(TraceLevel::Value,
                         FSub.JobName + ": " + Name + "=" + VariantToText(Value));
  }
  void OnInstruction(int Id, const std::string& Text) override {
    Pass();
    FOwner.ForEachObserver([&](IJobObserver& O) { O.OnInstruction(Id, Text); });
  }
  void OnUserMessage(const std::string& Text) override {
    Pass();
    FOwner.NotifyUser(Text);
  }
  void OnTrace(int Level, const std::string& Text) override {
    Pass();
    FOwner.AddTraceEntry(Level, Text);
  }

 private:
  // Once the composite is ended, the sub-check is ended too and leaves at its
  // next report, as its own LeaveIfTerminated would: it moves and measures
  // nothing more, and the composite unwinds without a verdict.
  void Pass() {
    if (FOwner.Terminated()) {
      FSub.Terminate();
      throw EJobEnded();
    }
  }
  TCheckCameraAndFilters& FOwner;
  TOrbCheckBase& FSub;
};

namespace {
template <class TCheck>
std::unique_ptr<TCheck> MakeSubCheck(int Number, const char* Name, TJobContext& Context,
                                     TResponseObject& Response) {
  auto Check = std::make_unique<TCheck>(Number, Context);
  Check->JobName = Name;
  Check->SetResponseObject(&Response);
  return Check;
}
}  // namespace

TCheckCameraAndFilters::TCheckCameraAndFilters(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      DarkPositionCheck(MakeSubCheck<TCheckFilterDarkPosition>(
          2204, "2.2.4 Check Filter Dark Position", Context, FSubResponse)),
      CoverMarkerCheck(MakeSubCheck<TCheckCoverMarker>(2209, "2.2.9 Check Cover Marker Coordinates",
                                                       Context, FSubResponse)),
      HotPixelCheck(
          MakeSubCheck<TCheckHotPixels>(2210, "2.2.10 Check Hot Pixels", Context, FSubResponse)),
      BiasValueCheck(
          MakeSubCheck<TReadBiasValue>(2211, "2.2.11 Check Bias Value", Context, FSubResponse)),
      NoiseCheck(MakeSubCheck<TMeasureNoise>(2212, "2.2.12 Check Noise", Context, FSubResponse)) {
  FRelays = {std::make_unique<TRelay>(*this, *DarkPositionCheck),
             std::make_unique<TRelay>(*this, *CoverMarkerCheck),
             std::make_unique<TRelay>(*this, *HotPixelCheck),
             std::make_unique<TRelay>(*this, *BiasValueCheck),
             std::make_unique<TRelay>(*this, *NoiseCheck)};
}

TCheckCameraAndFilters::~TCheckCameraAndFilters() {
  for (auto& Relay : FRelays) {
    Relay.reset();
  }
  DarkPositionCheck.reset();
  CoverMarkerCheck.reset();
  HotPixelCheck.reset();
  BiasValueCheck.reset();
  NoiseCheck.reset();
}

void TCheckCameraAndFilters::InitCheck() {
  TOrbCheckBase::InitCheck();
}

bool TCheckCameraAndFilters::RunSubCheck(TOrbCheckBase& Check, int Line) {
  LeaveIfTerminated();
  bool Passed = false;
  try {
    Check.InitCheck();
    Check.ExecuteCheck();
    Passed = Check.HasVerdict() && Check.CheckPassed;
  } catch (const EJobAborted&) {
    throw;
  } catch (const std::exception& E) {
    // A sub-check that fails half-way fails its line; the others still run.
    Check.AddTraceEntry(TraceLevel::Failure, std::string("Check aborted: ") + E.what());
  }
  if (Passed) {
    Notify(Property::OutputValue(Line), "Passed");
  } else {
    Notify(Property::FailedValue(Line), "Failed");
  }
  Check.ResetCheck();
  return Passed;
}

void TCheckCameraAndFilters::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  TStatusMapperPause Pause(*this);
  HardwareTouched = true;
  InitModules(true, true, false, true, true, true);
  if (RefuseLoadedPlate(*this)) {
    return;
  }
  const bool DarkPosition = RunSubCheck(*DarkPositionCheck, 1);
  bool CoverMarker = false;
  if (HasDOVAVSoftwareVersion()) {
    CoverMarker = RunSubCheck(*CoverMarkerCheck, 2);
  } else {
    NotifyUser(SoftwareTooOldMessage);
  }
  const bool HotPixels = RunSubCheck(*HotPixelCheck, 3);
  const bool Bias = RunSubCheck(*BiasValueCheck, 4);
  const bool Noise = RunSubCheck(*NoiseCheck, 5);
  const bool Others = DarkPosition && HotPixels && Bias && Noise;
  CheckDone(HasDOVAVSoftwareVersion() ? Others && CoverMarker : Others);
}

void TCheckCameraAndFilters::ResetCheck() {
  if (HardwareTouched) {
    CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut);
  }
  TOrbCheckBase::ResetCheck();
}

}  // namespace solvane
