#include "checks/optics/CheckFilterNmValues.h"

#include <array>
#include <stdexcept>

#include "platform/instrument/OpticsReplies.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {

constexpr const char* IntegrationTime1 = "Integrationtime 1";
constexpr const char* NumberOfMeasurements = "Number of measurements";
constexpr const char* SetIntTimeName = "CtrlDetectionControl.SetIntTime";
constexpr const char* MoveName = "CtrlDetectionControl.MoveEXEMToPosition";
constexpr const char* RefChannelName = "CtrlDetectionControl.GetRefChannelValue";
constexpr const char* SwitchOffName = "Lamp.SwitchOff";
constexpr const char* LampStatusName = "CCtrlDetectionControl.GetLampStatus";
constexpr int DefaultIntegrationTime = 100;
constexpr int DefaultMeasurements = 21;
constexpr int DefaultMinIntegrationTime = 100;
// Integration times are parameters in ms; the detector takes them in 10 ms.
constexpr int IntegrationTimeUnit = 10;

struct TPositionLimits {
  int Min;
  int Max;
};
// Per position: limits for the "VT730 II" filter set, then for any other.
constexpr std::array<std::array<TPositionLimits, 2>, TCheckFilterNmParameters::Positions> Limits{{
    {{{0, 5}, {0, 5}}},
    {{{3000, 35000}, {2500, 15000}}},
    {{{4000, 40000}, {9000, 40000}}},
    {{{10000, 50000}, {4000, 25000}}},
    {{{6000, 45000}, {10000, 45000}}},
    {{{11000, 60000}, {12000, 50000}}},
}};

}  // namespace

// --- Parameters ---

TCheckFilterNmParameters::TCheckFilterNmParameters(int CheckNumber, std::string FilterSetName)
    : TTestParameters(CheckNumber), FilterSet(std::move(FilterSetName)) {
  Parameters.Add(TParameter::CreateParameter(IntegrationTime1, 1, 1000, "ms"));
  Parameters.Add(TParameter::CreateParameter(NumberOfMeasurements, 1, 100, ""));
  for (int P = 0; P < Positions; ++P) {
    Parameters.Add(TParameter::CreateParameter(MinIntegrationTimeName(P), 1, 10000, "ms"));
  }
  for (int P = 0; P < Positions; ++P) {
    Parameters.Add(TParameter::CreateParameter(MinValueName(P), 0, 65535, ""));
    Parameters.Add(TParameter::CreateParameter(MaxValueName(P), 0, 65535, ""));
  }
}

std::string TCheckFilterNmParameters::MinIntegrationTimeName(int Position) {
  return "Min Integrationtime Pos." + std::to_string(Position);
}
std::string TCheckFilterNmParameters::MinValueName(int Position) {
  return "Min Value Pos " + std::to_string(Position);
}
std::string TCheckFilterNmParameters::MaxValueName(int Position) {
  return "Max Value Pos " + std::to_string(Position);
}

bool TCheckFilterNmParameters::ReadFromDB() {
  const std::size_t Set = FilterSet == FilterSetVT730II ? 0 : 1;
  std::vector<double> Values = {DefaultIntegrationTime, DefaultMeasurements};
  for (int P = 0; P < Positions; ++P) {
    Values.push_back(DefaultMinIntegrationTime);
  }
  for (const auto& Position : Limits) {
    Values.push_back(Position[Set].Min);
    Values.push_back(Position[Set].Max);
  }
  for (std::size_t I = 0; I < Values.size(); ++I) {
    if (!Parameters.Item(I).SetValue(Values[I])) {
      return false;
    }
  }
  return true;
}

bool TCheckFilterNmParameters::ReadFromXml() {
  return ParameterHandler.LoadParameter(*Parameters.Find(IntegrationTime1));
}

// --- Results ---

TCheckFilterNmResults::TCheckFilterNmResults() {
  Results.Add(TParameter::CreateBooleanResult("Filter Values ok", "Yes", "No"));
  Results.Add(TParameter::CreateResult("Reference Channel dark", 0, 65535, ""));
  Results.Add(TParameter::CreateResult("Reference Channel dark with lamp", 0, 65535, ""));
  for (int N = 1; N <= ExFilter2Readings; ++N) {
    Results.Add(TParameter::CreateResult(ExFilter2Name(N), 0, 65535, ""));
  }
  for (int P = 0; P < TCheckFilterNmParameters::Positions; ++P) {
    Results.Add(TParameter::CreateResult(FilterPosName(P), 0, 65535, ""));
  }
}

std::string TCheckFilterNmResults::ExFilter2Name(int Number) {
  return "Reference Channel ExFilter2 #" + std::to_string(Number);
}
std::string TCheckFilterNmResults::FilterPosName(int Position) {
  return "Reference Channel Filter Pos " + std::to_string(Position);
}

// --- The check ---

TCheckFilterNmValues::TCheckFilterNmValues(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      Parameters(std::make_unique<TCheckFilterNmParameters>(Number, GetORBFilterset())),
      Results(std::make_unique<TCheckFilterNmResults>()) {
  Parameters->ReadFromDB();
  Results->Name = "CheckFilterNmValues";
  for (int P = 0; P < TCheckFilterNmParameters::Positions; ++P) {
    Result(TCheckFilterNmResults::FilterPosName(P))
        .SetLimits(ParameterValue(TCheckFilterNmParameters::MinValueName(P)),
                   ParameterValue(TCheckFilterNmParameters::MaxValueName(P)));
  }
}

TCheckFilterNmValues::~TCheckFilterNmValues() {
  Results.reset();
  Parameters.reset();
}

int TCheckFilterNmValues::ParameterValue(const std::string& Name) const {
  const TParameter* P = Parameters->Parameters.Find(Name);
  if (P == nullptr) {
    throw std::logic_error("no parameter \"" + Name + "\"");
  }
  return static_cast<int>(P->GetValue());
}

TParameter& TCheckFilterNmValues::Result(const std::string& Name) const {
  TParameter* R = Results->Results.Find(Name);
  if (R == nullptr) {
    throw std::logic_error("no result \"" + Name + "\"");
  }
  return *R;
}

void TCheckFilterNmValues::Fail() {
  CheckDone(false);
}

void TCheckFilterNmValues::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  const TStatusMapperPause Paused(*this);
  InitModules(AllModules);
  int Marker = 0;
  if (HasDOVAVSoftwareVersion()) {
    CtrlDetectionControl.GetMarkerDetectionFilter(Response(), DefaultTimeOut);
    Marker = ReplyOf<TFilterPositionReply>(Response()).EmPosition;
  }
  if (HasORBIIEEPROM()) {
    CtrlDetectionControl.GetEEPROMStructureType(Response(), DefaultTimeOut);
    const auto Type = ReplyOf<TEepromStructureTypeReply>(Response()).StructureType;
    Notify(Property::OutputValue(1), "Type " + std::to_string(Type) + " (VT730 II)");
  } else {
    Notify(Property::OutputValue(1), "Type 0 (VT730)");
  }
  SetIntegrationTime(DarkIntegrationTime);
  if (!CheckResponse(Response().Common, SetIntTimeName)) {
    return Fail();
  }
  NotifyId(1, false);
  CtrlDetectionControl.MoveEXEMToPosition(0, Marker, Response(), DefaultTimeOut);
  if (!CheckResponse(Response().Common, MoveName)) {
    return Fail();
  }
  ModuleLamp.SwitchOff(Response(), DefaultTimeOut);
  if (!CheckResponse(Response().Common, SwitchOffName)) {
    return Fail();
  }
  Sleep(static_cast<int>(LampOffWaitMs));
  NotifyId(2, false);
  Result("Reference Channel dark").SetValue(ReadReferenceChannel());
  MeasureWithLamp(Marker);
}

void TCheckFilterNmValues::MeasureWithLamp(int MarkerPosition) {
  bool Stable = false;
  if (!WaitForStableLamp(Stable)) {
    return Fail();
  }
  if (!Stable) {
    AddTraceEntry(TraceLevel::Failure, "After 3 minutes the lamp is still not stable.");
    return;
  }
  NotifyId(3, false);
  Notify(Property::EnableProgress, true);
  Result("Reference Channel dark with lamp").SetValue(ReadReferenceChannel());
  if (HasDOVAVSoftwareVersion()) {
    CtrlDetectionControl.GetLampIntFilter(Response(), DefaultTimeOut);
    const int X = ReplyOf<TFilterPositionReply>(Response()).ExPosition;
    CtrlDetectionControl.MoveEXEMToPosition(X, MarkerPosition, Response(), DefaultTimeOut);
    AddTraceEntry(TraceLevel::Value, "EX-Filter Pos / EM-Filter Pos" + std::to_string(X) + " / " +
                                         std::to_string(MarkerPosition));
    CheckResponse(Response().Common, "");
  } else if (!SetFilters(LampFilterExWaveLength, LampFilterEmWaveLength)) {
    return Fail();
  }
  if (!SetIntegrationTime(ParameterValue(IntegrationTime1) / IntegrationTimeUnit)) {
    return Fail();
  }
  const int Measurements = ParameterValue(NumberOfMeasurements);
  for (int I = 1; I <= Measurements; ++I) {
    Result(TCheckFilterNmResults::ExFilter2Name(I)).SetValue(ReadReferenceChannel());
  }
  if (AreExFiltersOkay()) {
    CheckDone(true);
  } else {
    AddTraceEntry(TraceLevel::Failure, "Test aborted");
    CheckDone(false);
  }
}

bool TCheckFilterNmValues::WaitForStableLamp(bool& Stable) {
  Notify(Property::EnableProgress, true);
  ModuleLamp.SwitchOnAsync();
  Sleep(static_cast<int>(LampOnWaitMs));
  if (!LampStableBit(Stable)) {
    return false;
  }
  for (int Poll = 0; Poll < LampPolls && !Stable; ++Poll) {
    Notify(Property::ProgressStep, Poll);
    Sleep(static_cast<int>(LampPollMs));
    if (!LampStableBit(Stable)) {
      return false;
    }
  }
  return true;
}

bool TCheckFilterNmValues::LampStableBit(bool& Stable) {
  CtrlDetectionControl.GetLampStatus(Response(), DefaultTimeOut);
  if (!CheckResponse(Response().Common, LampStatusName)) {
    return false;
  }
  Stable = (ReplyOf<TLampStatusReply>(Response()).Status & TLampStatusReply::LampStableBit) != 0;
  return true;
}

bool TCheckFilterNmValues::SetIntegrationTime(int Time) {
  CtrlDetectionControl.SetIntTime(Time, Response(), DefaultTimeOut);
  if (!CheckResponse(Response().Common, SetIntTimeName)) {
    return false;
  }
  CtrlRawdataReduction.SetExposureTime(Time, Response(), DefaultTimeOut);
  return CheckResponse(Response().Common, SetIntTimeName);
}

int TCheckFilterNmValues::ReadReferenceChannel() {
  CtrlDetectionControl.GetRefChannelValue(Response(), DefaultTimeOut);
  if (!CheckResponse(Response().Common, RefChannelName)) {
    return ReadingFailed;
  }
  const int Value = ReplyOf<TRefChannelReply>(Response()).Value;
  AddTraceEntry(TraceLevel::Value, "Value of Reference Channel: " + std::to_string(Value));
  return Value;
}

bool TCheckFilterNmValues::SetFilters(int ExWaveLength, int EmWaveLength) {
  bool Found = true;
  const auto Filters = GetFiltersFromController();
  const int X = Filters->SearchExPosition(ExWaveLength);
  if (!Filters->IsExFilter(ExWaveLength) || X == -1) {
    AddTraceEntry(TraceLevel::Failure,
                  "EX-Filter with wavelength " + std::to_string(ExWaveLength) + " not found.");
    Found = false;
  }
  const int E = Filters->SearchEmPosition(EmWaveLength);
  if (!Filters->IsEmFilter(EmWaveLength) || E == -1) {
    AddTraceEntry(TraceLevel::Failure,
                  "EM-Filter with wavelength " + std::to_string(EmWaveLength) + " not found.");
    Found = false;
  }
  CtrlDetectionControl.MoveEXEMToPosition(X, E, Response(), DefaultTimeOut);
  AddTraceEntry(TraceLevel::Value, "EX-Filter / EM-Filter " + std::to_string(ExWaveLength) + " / " +
                                       std::to_string(EmWaveLength));
  CheckResponse(Response().Common, "");
  return Found;
}

bool TCheckFilterNmValues::AreExFiltersOkay() {
  bool Okay = true;
  Notify(Property::EnableProgress, true);
  for (int P = 0; P < TCheckFilterNmParameters::Positions; ++P) {
    const int Time = ParameterValue(TCheckFilterNmParameters::MinIntegrationTimeName(P));
    if (!SetIntegrationTime(Time / IntegrationTimeUnit)) {
      return false;
    }
    Sleep(static_cast<int>(PositionWaitMs));
    CtrlDetectionControl.MoveEXEMToPosition(P, 0, Response(), DefaultTimeOut);
    if (!CheckResponse(Response().Common, MoveName)) {
      return false;
    }
    TParameter& Reading = Result(TCheckFilterNmResults::FilterPosName(P));
    const int Value = ReadReferenceChannel();
    const std::string Text = "[" + std::to_string(P) + "] " + std::to_string(Value);
    if (Reading.SetValue(Value)) {
      Notify(Property::OutputValue(2), Text);
    } else {
      AddTraceEntry(TraceLevel::Failure, "Reference channel with filter on position " +
                                             std::to_string(P) + " is not in range.\r\n" +
                                             Reading.Dump());
      Notify(Property::FailedValue(2), Text);
      Okay = false;
    }
    Notify(Property::ProgressStep, ProgressPercent(P + 1, TCheckFilterNmParameters::Positions));
  }
  Notify(Property::EnableProgress, false);
  return Okay;
}

void TCheckFilterNmValues::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

}  // namespace solvane
