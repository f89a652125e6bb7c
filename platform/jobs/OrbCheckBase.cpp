#include "platform/jobs/OrbCheckBase.h"

#include <cstdio>

namespace solvane {

TOrbCheckBase::TOrbCheckBase(int Number, TJobContext& Context)
    : TDiagnosticJob(Number, Context), Channel(Context.Link, this) {}

TOrbCheckBase::~TOrbCheckBase() = default;

bool TOrbCheckBase::CheckResponse(const TCommonResp& Common, const std::string& CommandName) {
  if (!Common.ErrorFlag) {
    return true;
  }
  // Without a name the failure is still traced, naming no command.
  std::string Text = CommandName.empty() ? std::string("A command failed")
                                         : "Command \"" + CommandName + "\" failed";
  if (!Common.ErrorText.empty()) {
    Text += ": " + Common.ErrorText;
  }
  Text += " (error " + std::to_string(Common.ErrorCode) + ")";
  AddTraceEntry(100, Text);
  return false;
}

void TOrbCheckBase::WaitForResponse(TResponseObject& R, int Id, int TimeOut) const {
  Channel.WaitForResponse(R, Id, TimeOut);
}

void TOrbCheckBase::InitModules(const TModules& Modules) {
  TResponseObject R;
  ModuleResourceServer.InitModules(Modules, R, DefaultTimeOut);
  CheckResponse(R.Common, "InitModules");
}

void TOrbCheckBase::PauseStatusMapper() {
  ++FStatusMapperPauses;
}

void TOrbCheckBase::ResumeStatusMapper() {
  if (FStatusMapperPauses > 0) {
    --FStatusMapperPauses;
  }
}

TInstrumentStatesReply TOrbCheckBase::GetAllInstrumentStates() {
  TResponseObject R;
  ModuleResourceServer.GetAllInstrumentStates(R, DefaultTimeOut);
  return ReplyOf<TInstrumentStatesReply>(R);
}

std::uint8_t TOrbCheckBase::GetLoadingState() {
  return GetAllInstrumentStates().LoadingState();
}

std::uint8_t TOrbCheckBase::GetLampState() {
  return GetAllInstrumentStates().LampState();
}

TEBlockType TOrbCheckBase::GetBlockType() {
  return GetAllInstrumentStates().BlockType();
}

bool TOrbCheckBase::HasORBIIEEPROM() {
  TResponseObject R;
  CtrlDetectionControl.GetEEPROMStructureType(R, DefaultTimeOut);
  return ReplyOf<TEepromStructureTypeReply>(R).StructureType >= 2;
}

bool TOrbCheckBase::HasDOVAVSoftwareVersion() {
  TResponseObject R;
  ModuleDataServer.GetInstrumentSystemData(1, R, DefaultTimeOut);
  int Major = 0;
  int Minor = 0;
  if (std::sscanf(ReplyOf<TSystemDataReply>(R).Value.c_str(), "%d.%d", &Major, &Minor) != 2) {
    return false;
  }
  return Major > 1 || (Major == 1 && Minor >= 5);
}

std::unique_ptr<TOrbFilters> TOrbCheckBase::GetFiltersFromController() {
  TResponseObject R;
  ModuleResourceServer.GetFilters(R, DefaultTimeOut);
  return FiltersFromResponse(R);
}

std::string TOrbCheckBase::GetORBFilterset() {
  TResponseObject R;
  ModuleResourceServer.GetFilters(R, DefaultTimeOut);
  return ReplyOf<TFiltersReply>(R).FilterSet;
}

void TOrbCheckBase::DeleteAllAcquisitionPackets() {
  TResponseObject R;
  ModuleDataServer.InquireAcquisitionBuffer(R, DefaultTimeOut);
  for (const std::int64_t Acquisition : ReplyOf<TAcquisitionBufferReply>(R).Acquisitions) {
    TResponseObject D;
    ModuleDataServer.DeleteAcquisition(static_cast<int>(Acquisition), D, DefaultTimeOut);
  }
}

void TOrbCheckBase::SetJobState(std::uint8_t State) {
  JobState = State;
  ForEachObserver([&](IJobObserver& O) { O.OnJobStateChanged(State); });
}

namespace {

// One filter's run of integers in a wheel's field of the filter set.
struct TFilterRun {
  const TResponseObject& R;
  const std::vector<std::int64_t>& Values;
  std::size_t At;
  const char* Field;
  // Value I of the run, a 32-bit value: refused when beyond.
  std::int32_t operator[](std::size_t I) const {
    return FieldWithin<std::int32_t>(Values[At + I], R.Command(), Field);
  }
};

// Position, wavelength, band width, type, date and the six flat-field parameters.
void Fill(TOrbFilter& F, const TFilterRun& Run) {
  F.Position = Run[0];
  F.WaveLength = Run[1];
  F.BandWidth = Run[2];
  F.FilterType = Run[3];
  F.Date = Run[4];
  for (std::size_t I = 0; I < 6; ++I) {
    F.SetFlatFieldParam(static_cast<int>(I), Run[5 + I]);
  }
}

}  // namespace

// Each filter travels as a run of integers: position, wavelength, band width, type,
// date, the six flat-field parameters and, for excitation filters, the
// reference-channel factor.
std::unique_ptr<TOrbFilters> FiltersFromResponse(const TResponseObject& R) {
  const auto Reply = ReplyOf<TFiltersReply>(R);
  auto Filters = std::make_unique<TOrbFilters>();
  Filters->FilterSetName = Reply.FilterSet;
  const auto& Ex = Reply.ExFilters;
  for (std::size_t At = 0; At + 12 <= Ex.size(); At += 12) {
    const TFilterRun Run{R, Ex, At, TFiltersReply::ExFiltersField};
    TOrbExFilter F;
    Fill(F, Run);
    F.RefChannelFactor = Run[11];
    Filters->SetExFilter(Filters->ExFilterCount(), F);
  }
  const auto& Em = Reply.EmFilters;
  for (std::size_t At = 0; At + 11 <= Em.size(); At += 11) {
    TOrbEmFilter F;
    Fill(F, {R, Em, At, TFiltersReply::EmFiltersField});
    Filters->SetEmFilter(Filters->EmFilterCount(), F);
  }
  Filters->CoverMarkerExPosition = Reply.CoverMarkerExPosition;
  Filters->CoverMarkerEmPosition = Reply.CoverMarkerEmPosition;
  Filters->LampIntFilterPosition = Reply.LampIntFilterPosition;
  Filters->FluorScalingFactor = Reply.FluorScalingFactor;
  Filters->LampMinIntensity = Reply.LampMinIntensity;
  Filters->EepromStructureType = Reply.EepromStructureType;
  return Filters;
}

std::optional<std::int64_t> TOrbCheckBase::PerformanceFrequency() const {
  return Context().Os.PerformanceFrequency();
}

std::optional<std::int64_t> TOrbCheckBase::PerformanceCounter() const {
  return Context().Os.PerformanceCounter(Context().Clock);
}

}  // namespace solvane
