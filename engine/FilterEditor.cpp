#include "engine/FilterEditor.h"

#include <charconv>
#include <cstdio>

#include "engine/Answers.h"
#include "engine/ObjectText.h"

namespace solvane::engine {

namespace {

const char* const Accepted =
    "a filter edit is filter:exP.FIELD=N or filter:emP.FIELD=N (P the wheel position; FIELD "
    "waveLength, bandWidth, type, date, param1 to param6, refChannelFactor for excitation "
    "filters) or filter:set.FIELD=N (coverMarkerEx, coverMarkerEm, lampIntFilter, "
    "fluorScalingFactor, lampMinIntensity, eepromStructureType)";

std::int32_t* FilterField(TOrbFilter& F, const std::string& Name) {
  if (Name == "waveLength") {
    return &F.WaveLength;
  }
  if (Name == "bandWidth") {
    return &F.BandWidth;
  }
  if (Name == "type") {
    return &F.FilterType;
  }
  if (Name == "date") {
    return &F.Date;
  }
  if (auto* Ex = dynamic_cast<TOrbExFilter*>(&F); Ex != nullptr && Name == "refChannelFactor") {
    return &Ex->RefChannelFactor;
  }
  return nullptr;
}

std::int32_t* SetField(TOrbFilters& S, const std::string& Name) {
  if (Name == "coverMarkerEx") {
    return &S.CoverMarkerExPosition;
  }
  if (Name == "coverMarkerEm") {
    return &S.CoverMarkerEmPosition;
  }
  if (Name == "lampIntFilter") {
    return &S.LampIntFilterPosition;
  }
  if (Name == "fluorScalingFactor") {
    return &S.FluorScalingFactor;
  }
  if (Name == "lampMinIntensity") {
    return &S.LampMinIntensity;
  }
  if (Name == "eepromStructureType") {
    return &S.EepromStructureType;
  }
  return nullptr;
}

std::int32_t Number(const std::string& Text) {
  std::int32_t V = 0;
  const auto [Ptr, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), V);
  if (Text.empty() || Ec != std::errc() || Ptr != Text.data() + Text.size()) {
    throw EAnswerError("\"" + Text + "\" is not a whole number; " + Accepted);
  }
  return V;
}

// The filter of a wheel at a position; none when the set has none there.
template <class TGet>
TOrbFilter* AtPosition(int Count, TGet Get, std::int32_t Position) {
  for (int I = 0; I < Count; ++I) {
    if (Get(I).Position == Position) {
      return &Get(I);
    }
  }
  return nullptr;
}

// The table's columns carry the names the edits use.
constexpr const char* FieldsHeader = "pos   waveLength bandWidth type     date refChannelFactor";
constexpr const char* FlatFieldHeader = "pos   param1 param2 param3 param4 param5 param6";

std::string Printed(const char* Format, auto... Values) {
  char Line[160];
  std::snprintf(Line, sizeof Line, Format, Values...);
  return Line;
}

std::string FieldsRow(const char* Wheel, const TOrbFilter& F) {
  std::string Line = Printed("%s%-3d %10d %9d %4d %8d", Wheel, F.Position, F.WaveLength,
                             F.BandWidth, F.FilterType, F.Date);
  if (const auto* Ex = dynamic_cast<const TOrbExFilter*>(&F)) {
    Line += Printed(" %16d", Ex->RefChannelFactor);
  }
  return Line;
}

std::string FlatFieldRow(const char* Wheel, const TOrbFilter& F) {
  return Printed("%s%-3d %6d %6d %6d %6d %6d %6d", Wheel, F.Position, F.GetFlatFieldParam(0),
                 F.GetFlatFieldParam(1), F.GetFlatFieldParam(2), F.GetFlatFieldParam(3),
                 F.GetFlatFieldParam(4), F.GetFlatFieldParam(5));
}

// Rows of every filter of both wheels, excitation first.
template <class TRow>
void AddRows(const TOrbFilters& S, TRow Row, std::vector<std::string>& Lines) {
  for (int I = 0; I < S.ExFilterCount(); ++I) {
    Lines.push_back(Row("ex", S.GetExFilter(I)));
  }
  for (int I = 0; I < S.EmFilterCount(); ++I) {
    Lines.push_back(Row("em", S.GetEmFilter(I)));
  }
}

}  // namespace

bool IsFilterEdit(const std::string& Token) {
  return Token.rfind(FilterEditPrefix, 0) == 0;
}

void TFilterEditor::Keep(const TOrbFilters& Filters) {
  std::lock_guard G(FMutex);
  if (FFilters && &Filters == &*FFilters) {
    return;
  }
  FFilters = Filters;
}

bool TFilterEditor::HasFilters() const {
  std::lock_guard G(FMutex);
  return FFilters.has_value();
}

void TFilterEditor::Apply(const std::string& Edit) {
  const auto Dot = Edit.find('.');
  const auto Equals = Edit.find('=');
  if (Dot == std::string::npos || Equals == std::string::npos || Equals < Dot) {
    throw EAnswerError("\"" + Edit + "\": " + Accepted);
  }
  const std::string Target = Edit.substr(0, Dot);
  const std::string Field = Edit.substr(Dot + 1, Equals - Dot - 1);
  const std::int32_t Value = Number(Edit.substr(Equals + 1));
  std::lock_guard G(FMutex);
  if (!FFilters) {
    throw EAnswerError("no filter set to edit yet: read or load one first");
  }
  std::int32_t* Slot = nullptr;
  if (Target == "set") {
    Slot = SetField(*FFilters, Field);
  } else if (Target.size() > 2 && (Target.rfind("ex", 0) == 0 || Target.rfind("em", 0) == 0)) {
    const std::int32_t Position = Number(Target.substr(2));
    TOrbFilter* F =
        Target[1] == 'x'
            ? AtPosition(
                  FFilters->ExFilterCount(),
                  [&](int I) -> TOrbFilter& { return FFilters->GetExFilter(I); }, Position)
            : AtPosition(
                  FFilters->EmFilterCount(),
                  [&](int I) -> TOrbFilter& { return FFilters->GetEmFilter(I); }, Position);
    if (F != nullptr && Field.rfind("param", 0) == 0 && Field.size() == 6 && Field[5] >= '1' &&
        Field[5] <= '6') {
      F->SetFlatFieldParam(Field[5] - '1', Value);
      FResponse.ReferTo(*FFilters);
      return;
    }
    Slot = F != nullptr ? FilterField(*F, Field) : nullptr;
  }
  if (Slot == nullptr) {
    throw EAnswerError("\"" + Edit + "\": " + Accepted);
  }
  *Slot = Value;
  FResponse.ReferTo(*FFilters);
}

std::vector<std::string> TFilterEditor::Table() const {
  std::lock_guard G(FMutex);
  std::vector<std::string> Lines;
  if (!FFilters) {
    return Lines;
  }
  const TOrbFilters& S = *FFilters;
  Lines.push_back(FieldsHeader);
  AddRows(S, FieldsRow, Lines);
  Lines.push_back(FlatFieldHeader);
  AddRows(S, FlatFieldRow, Lines);
  Lines.push_back(Printed("set   coverMarkerEx %d  coverMarkerEm %d  lampIntFilter %d",
                          S.CoverMarkerExPosition, S.CoverMarkerEmPosition,
                          S.LampIntFilterPosition));
  Lines.push_back(
      Printed("      fluorScalingFactor %d  lampMinIntensity %d  eepromStructureType %d",
              S.FluorScalingFactor, S.LampMinIntensity, S.EepromStructureType));
  return Lines;
}

std::vector<std::string> TFilterEditor::Lines() const {
  std::lock_guard G(FMutex);
  return FFilters ? ObjectLines(*FFilters) : std::vector<std::string>{};
}

nlohmann::json TFilterEditor::Fields() const {
  std::lock_guard G(FMutex);
  if (!FFilters) {
    return nullptr;
  }
  const TOrbFilters& S = *FFilters;
  const auto Filter = [](const TOrbFilter& F) {
    nlohmann::json Row = {{"position", F.Position},
                          {"waveLength", F.WaveLength},
                          {"bandWidth", F.BandWidth},
                          {"type", F.FilterType},
                          {"date", F.Date}};
    for (int I = 0; I < 6; ++I) {
      Row["param" + std::to_string(I + 1)] = F.GetFlatFieldParam(I);
    }
    if (const auto* Ex = dynamic_cast<const TOrbExFilter*>(&F)) {
      Row["refChannelFactor"] = Ex->RefChannelFactor;
    }
    return Row;
  };
  nlohmann::json Out = {{"ex", nlohmann::json::array()}, {"em", nlohmann::json::array()}};
  for (int I = 0; I < S.ExFilterCount(); ++I) {
    Out["ex"].push_back(Filter(S.GetExFilter(I)));
  }
  for (int I = 0; I < S.EmFilterCount(); ++I) {
    Out["em"].push_back(Filter(S.GetEmFilter(I)));
  }
  Out["set"] = {
      {"coverMarkerEx", S.CoverMarkerExPosition}, {"coverMarkerEm", S.CoverMarkerEmPosition},
      {"lampIntFilter", S.LampIntFilterPosition}, {"fluorScalingFactor", S.FluorScalingFactor},
      {"lampMinIntensity", S.LampMinIntensity},   {"eepromStructureType", S.EepromStructureType}};
  return Out;
}

}  // namespace solvane::engine
