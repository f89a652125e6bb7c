#include "checks/refchannel/ExchangeReferenceChannel.h"

#include "platform/instrument/Replies.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {

// The filter set a response refers to; none for a plain response.
TOrbFilters* ReferencedFilters(const TResponseObject& Response) {
  return Response.ObjectAs<TOrbFilters>().get();
}

std::array<int, 11> FilterValues(const TOrbFilter& F) {
  return {F.Position,
          F.WaveLength,
          F.BandWidth,
          F.FilterType,
          F.Date,
          F.GetFlatFieldParam(0),
          F.GetFlatFieldParam(1),
          F.GetFlatFieldParam(2),
          F.GetFlatFieldParam(3),
          F.GetFlatFieldParam(4),
          F.GetFlatFieldParam(5)};
}

}  // namespace

TExchangeReferenceChannel::TExchangeReferenceChannel(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      FXmlFiltersDoc(std::make_unique<TXmlFiltersDoc>(
          TXmlFiltersDoc::FilesFolderFor(Context.Os.ExecutablePath()),
          TXmlFiltersDoc::FolderFor(Context.Os.ExecutablePath()),
          TApplicationFrameworkServiceInterface::GetInstance(Context), Context.Os)) {
  FXmlFiltersDoc->LoadDefaultXmlFile();
}

TExchangeReferenceChannel::~TExchangeReferenceChannel() {
  FXmlFiltersDoc.reset();
}

void TExchangeReferenceChannel::InitCheck() {
  TOrbCheckBase::InitCheck();
  AutoExecute();
}

void TExchangeReferenceChannel::ExecuteCheck() {
  TDiagnosticJob::ExecuteCheck();
  while (!Terminated()) {
    Perform(WaitForSelection());
  }
}

void TExchangeReferenceChannel::Perform(int Selection) {
  switch (Selection) {
    case SelectSave:
      Save();
      break;
    case SelectRead:
      Read();
      break;
    case SelectEdit:
      Edit();
      break;
    case SelectWrite:
      Write();
      break;
    case SelectLoad:
      Load();
      break;
    default:
      break;
  }
}

void TExchangeReferenceChannel::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

void TExchangeReferenceChannel::SetResponseObject(TResponseObject* Response) {
  if (Response == nullptr) {
    return;
  }
  if (TOrbFilters* Referenced = ReferencedFilters(*Response)) {
    FFilters = Referenced;
  }
}

void TExchangeReferenceChannel::Edit() {
  Notify(Property::OutputValue(1), false);
  Notify(Property::OutputValue(2), "Editable");
}

void TExchangeReferenceChannel::Read() {
  auto Read = GetFiltersFromController();
  Notify(*Read);
  // The set just read is the one the actions work on until the user interface
  // hands in its own.
  if (FFilters == nullptr || FFilters == FReadFilters.get()) {
    FFilters = Read.get();
  }
  FReadFilters = std::move(Read);
  Notify(Property::OutputValue(2), "Read");
}

void TExchangeReferenceChannel::Save() {
  TOrbFilters* F = FFilters;
  if (F == nullptr) {
    return;
  }
  // A file whose filter elements cannot be matched (a "position" that is no
  // integer) is not saved; the engineer's filter set stays as edited.
  std::string Unsaved;
  try {
    FXmlFiltersDoc->SetFiltersToXml(*F);
  } catch (const std::exception& E) {
    Unsaved = E.what();
  }
  const std::string Serial = GetInstrumentSerialNumber();
  std::optional<std::filesystem::path> Saved;
  if (Unsaved.empty()) {
    Saved = FXmlFiltersDoc->SaveXmlFile(Serial);
    Unsaved = FXmlFiltersDoc->SaveFailure();
  } else {
    FXmlFiltersDoc->ShowUnableToCreate(Serial);
  }
  if (Saved) {
    // Where the file went, for the engineer who copies it on.
    AddTraceEntry(TraceLevel::Value, "Saved to " + Saved->string());
  } else {
    AddTraceEntry(TraceLevel::Failure, "Not saved: " + Unsaved);
  }
  // A save that failed says so, beside its numbered message.
  Notify(Property::OutputValue(2), Saved ? "Saved" : "Not saved");
}

void TExchangeReferenceChannel::Load() {
  TOrbFilters* F = FFilters;
  if (F == nullptr) {
    return;
  }
  FXmlFiltersDoc->LoadInstrumentXmlFile(GetInstrumentSerialNumber());
  FXmlFiltersDoc->GetFiltersFromXml(*F);
  Notify(*F);
  Notify(Property::OutputValue(2), "Loaded");
}

void TExchangeReferenceChannel::Write() {
  TOrbFilters* F = FFilters;
  if (F == nullptr) {
    return;
  }
  // The EEPROM takes six reference-channel factors: a smaller set would leave
  // the detector half written, so nothing is written.
  if (F->ExFilterCount() < RefChannelFactors) {
    AddTraceEntry(TraceLevel::Failure,
                  "Not written: the filter set has " + std::to_string(F->ExFilterCount()) +
                      " excitation filters, the EEPROM takes " + std::to_string(RefChannelFactors));
    return;
  }
  CtrlDetectionControl.SetEEPROMStructureType(F->EepromStructureType, FCommandResponse,
                                              DefaultTimeOut);
  if (FCommandResponse.Common.ErrorFlag) {
    return;
  }
  if (F->EepromStructureType > 0) {
    WriteSetWideValues(*F);
  }
  for (int I = 0; I < F->ExFilterCount(); ++I) {
    SetEXFilterParameterCmd(F->GetExFilter(I));
  }
  for (int I = 0; I < F->EmFilterCount(); ++I) {
    SetEMFilterParameterCmd(F->GetEmFilter(I));
  }
  std::array<int, RefChannelFactors> Factors{};
  for (int I = 0; I < RefChannelFactors; ++I) {
    Factors[static_cast<std::size_t>(I)] = F->GetExFilter(I).RefChannelFactor;
  }
  CtrlDetectionControl.SetRefChnFactor(Factors, FCommandResponse, DefaultTimeOut);
  Notify(Property::OutputValue(2), "Written");
}

void TExchangeReferenceChannel::WriteSetWideValues(const TOrbFilters& F) {
  CtrlDetectionControl.SetFluorScalingFactor(F.FluorScalingFactor, FCommandResponse,
                                             DefaultTimeOut);
  CtrlDetectionControl.SetMarkerDetectionFilter(F.CoverMarkerExPosition, F.CoverMarkerEmPosition,
                                                FCommandResponse, DefaultTimeOut);
  CtrlDetectionControl.SetLampIntFilter(F.LampIntFilterPosition, F.LampMinIntensity,
                                        FCommandResponse, DefaultTimeOut);
}

void TExchangeReferenceChannel::SetEXFilterParameterCmd(const TOrbFilter& Filter) {
  TResponseObject Temporary;
  CtrlDetectionControl.SetEXFilterParameter(FilterValues(Filter), Temporary, DefaultTimeOut);
}

void TExchangeReferenceChannel::SetEMFilterParameterCmd(const TOrbFilter& Filter) {
  TResponseObject Temporary;
  CtrlDetectionControl.SetEMFilterParameter(FilterValues(Filter), Temporary, DefaultTimeOut);
}

std::string TExchangeReferenceChannel::GetInstrumentSerialNumber() {
  try {
    ModuleDetection.Init(FCommandResponse, DefaultTimeOut);
    ModuleResourceServer.GetAllInstrumentStates(FCommandResponse, DefaultTimeOut);
    // An instrument that reports no serial number is one whose number is not known.
    const std::string Serial = ReplyOf<TInstrumentStatesReply>(FCommandResponse).SerialNumber;
    return Serial.empty() ? DefaultSerial : Serial;
  } catch (const ECommandError&) {
    return DefaultSerial;
  }
}

}  // namespace solvane
