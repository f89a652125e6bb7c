#include "checks/camera/ReadFlatFieldParameter.h"

#include "platform/instrument/CamReplies.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr int Filters = static_cast<int>(TFlatFieldParameter::FiltersPerWheel);
constexpr int ParametersPerFilter = static_cast<int>(TFlatFieldParameter::ParametersPerFilter);

const TOrbFilter& FilterOf(const TOrbFilters& Set, bool Excitation, int Index) {
  if (Excitation) {
    return Set.GetExFilter(Index);
  }
  return Set.GetEmFilter(Index);
}
}  // namespace

TReadFlatFieldParameter::TReadFlatFieldParameter(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      FlatFieldParameter(std::make_unique<TFlatFieldParameter>(FlatFieldTypeOfInstrument())) {}

TEFlatFieldType TReadFlatFieldParameter::FlatFieldTypeOfInstrument() {
  try {
    if (HasDOVAVSoftwareVersion() && GetORBFilterset() == ExtendedFilterSet) {
      return FlatFieldExtended;
    }
  } catch (const EJobAborted&) {
    throw;
  } catch (const ECommandError&) {
    // An instrument that cannot tell its software or filter set gets the basic table.
  }
  return FlatFieldBasic;
}

void TReadFlatFieldParameter::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules(NoModules);
  std::string StructureType = "0";
  if (HasORBIIEEPROM()) {
    CtrlDetectionControl.GetEEPROMStructureType(Response(), DefaultTimeOut);
    StructureType = std::to_string(ReplyOf<TEepromStructureTypeReply>(Response()).StructureType);
  }
  Notify(Property::OutputValue(1), "Type " + StructureType + " (" + GetORBFilterset() + ")");
  const auto Set = GetFiltersFromController();
  Notify(*Set);
  for (int I = 0; I < Set->ExFilterCount(); ++I) {
    AddTraceEntry(TraceLevel::Value, "ExFlatfieldParam" + std::to_string(I) + " : " +
                                         GetTraceMessage(Set->GetExFilter(I)));
  }
  for (int I = 0; I < Set->EmFilterCount(); ++I) {
    AddTraceEntry(TraceLevel::Value, "EmFlatfieldParam" + std::to_string(I) + " : " +
                                         GetTraceMessage(Set->GetEmFilter(I)));
  }
  CheckDone(CheckParameterRange(*Set));
}

std::string TReadFlatFieldParameter::GetTraceMessage(const TOrbFilter& Filter) {
  std::string Text;
  for (int P = 0; P < ParametersPerFilter; ++P) {
    Text += " " + std::to_string(Filter.GetFlatFieldParam(P));
  }
  return Text;
}

bool TReadFlatFieldParameter::CheckParameterRange(const TOrbFilters& Set) {
  if (Set.ExFilterCount() < Filters || Set.EmFilterCount() < Filters) {
    // Every filter of both wheels is compared; a set short of filters cannot match.
    AddTraceEntry(TraceLevel::Failure, "The filter set has " + std::to_string(Set.ExFilterCount()) +
                                           " excitation and " +
                                           std::to_string(Set.EmFilterCount()) +
                                           " emission filters; 6 of each are expected.");
    return false;
  }
  bool DefaultFound = false;
  for (int P = 0; P < ParametersPerFilter; ++P) {
    if (Set.GetExFilter(0).GetFlatFieldParam(P) == FlatFieldParameter->Expected(true, 0, P)) {
      DefaultFound = true;
    }
  }
  if (DefaultFound) {
    AddTraceEntry(TraceLevel::Warning,
                  "One ore more of the basic flat field parameter have a default value.");
  }
  const bool ExOk = CompareWheel(Set, true, 1);
  const bool EmOk = CompareWheel(Set, false, 0);
  return ExOk && EmOk;
}

bool TReadFlatFieldParameter::CompareWheel(const TOrbFilters& Set, bool Excitation,
                                           int FirstFilter) {
  bool Result = true;
  const std::string Prefix = Excitation ? "ExFlatfieldParam" : "EmFlatfieldParam";
  for (int F = FirstFilter; F < Filters; ++F) {
    for (int P = 0; P < ParametersPerFilter; ++P) {
      const std::int32_t Measured = FilterOf(Set, Excitation, F).GetFlatFieldParam(P);
      const std::int32_t Expected = FlatFieldParameter->Expected(Excitation, F, P);
      if (Measured != Expected) {
        AddTraceEntry(TraceLevel::Failure, Prefix + std::to_string(F + 1) + std::to_string(P + 1) +
                                               " failed, measured " + std::to_string(Measured) +
                                               " but should be " + std::to_string(Expected));
        Result = false;
      }
    }
  }
  return Result;
}

}  // namespace solvane
