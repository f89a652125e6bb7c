#include "engine/FilterEditor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "engine/Answers.h"
#include "engine/ObjectText.h"
#include "platform/instrument/Vocabulary.h"

namespace solvane::engine {

namespace {

namespace Name = FilterFieldName;

// Every filter's fields with the width of their column in the table.
struct TFilterColumn {
  const char* Name;
  std::int32_t TOrbFilter::*Member;
  int Width;
};
constexpr std::array<TFilterColumn, 4> FilterColumns = {{
    {Name::WaveLength, &TOrbFilter::WaveLength, 10},
    {Name::BandWidth, &TOrbFilter::BandWidth, 9},
    {Name::Type, &TOrbFilter::FilterType, 4},
    {Name::Date, &TOrbFilter::Date, 8},
}};
constexpr int RefChannelFactorWidth = 16;
constexpr int FlatFieldWidth = 6;

// The set's own values, in the table's order.
struct TSetValue {
  const char* Name;
  std::int32_t TOrbFilters::*Member;
};
constexpr std::array<TSetValue, 6> SetValues = {{
    {Name::CoverMarkerEx, &TOrbFilters::CoverMarkerExPosition},
    {Name::CoverMarkerEm, &TOrbFilters::CoverMarkerEmPosition},
    {Name::LampIntFilter, &TOrbFilters::LampIntFilterPosition},
    {Name::FluorScalingFactor, &TOrbFilters::FluorScalingFactor},
    {Name::LampMinIntensity, &TOrbFilters::LampMinIntensity},
    {Name::EepromStructureType, &TOrbFilters::EepromStructureType},
}};

std::string Accepted() {
  return std::string(
             "a filter edit is filter:exP.FIELD=N or filter:emP.FIELD=N (P the wheel "
             "position; FIELD ") +
         FilterFieldsText(", ") + " for excitation filters) or filter:set.FIELD=N (" +
         SetFieldsText(", ") + ")";
}

std::int32_t* FilterField(TOrbFilter& F, const std::string& Field) {
  for (const auto& C : FilterColumns) {
    if (Field == C.Name) {
      return &(F.*C.Member);
    }
  }
  if (auto* Ex = dynamic_cast<TOrbExFilter*>(&F);
      Ex != nullptr && Field == Name::RefChannelFactor) {
    return &Ex->RefChannelFactor;
  }
  return nullptr;
}

std::int32_t* SetField(TOrbFilters& S, const std::string& Field) {
  for (const auto& V : SetValues) {
    if (Field == V.Name) {
      return &(S.*V.Member);
    }
  }
  return nullptr;
}

// Which flat-field parameter a field names ("param1" is 0); none for other fields.
std::optional<int> FlatFieldIndex(const std::string& Field) {
  for (int I = 0; I < Name::FlatFieldParams; ++I) {
    if (Field == FlatFieldParamName(I)) {
      return I;
    }
  }
  return std::nullopt;
}

std::int32_t Number(const std::string& Text) {
  std::int32_t V = 0;
  const auto [Ptr, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), V);
  if (Text.empty() || Ec != std::errc() || Ptr != Text.data() + Text.size()) {
    throw EAnswerError("\"" + Text + "\" is not a whole number; " + Accepted());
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

std::string Printed(const char* Format, auto... Values) {
  char Line[160];
  std::snprintf(Line, sizeof Line, Format, Values...);
  return Line;
}

// The table's columns carry the names the edits use, right-aligned over their
// values; a row starts with the wheel and its position.
constexpr const char* PositionHeader = "pos  ";
std::string Column(const std::string& Name, int Width) {
  return Printed(" %*s", Width, Name.c_str());
}
std::string Column(std::int32_t Value, int Width) {
  return Printed(" %*d", Width, Value);
}

std::string FieldsHeader() {
  std::string Line = PositionHeader;
  for (const auto& C : FilterColumns) {
    Line += Column(C.Name, C.Width);
  }
  return Line + Column(Name::RefChannelFactor, RefChannelFactorWidth);
}

std::string FlatFieldHeader() {
  std::string Line = PositionHeader;
  for (int I = 0; I < Name::FlatFieldParams; ++I) {
    Line += Column(FlatFieldParamName(I), FlatFieldWidth);
  }
  return Line;
}

std::string FieldsRow(const char* Wheel, const TOrbFilter& F) {
  std::string Line = Printed("%s%-3d", Wheel, F.Position);
  for (const auto& C : FilterColumns) {
    Line += Column(F.*C.Member, C.Width);
  }
  if (const auto* Ex = dynamic_cast<const TOrbExFilter*>(&F)) {
    Line += Column(Ex->RefChannelFactor, RefChannelFactorWidth);
  }
  return Line;
}

std::string FlatFieldRow(const char* Wheel, const TOrbFilter& F) {
  std::string Line = Printed("%s%-3d", Wheel, F.Position);
  for (int I = 0; I < Name::FlatFieldParams; ++I) {
    Line += Column(F.GetFlatFieldParam(I), FlatFieldWidth);
  }
  return Line;
}

// The set's values by name, three to a line: "set   coverMarkerEx 1  coverMarkerEm 2 ...".
void AddSetLines(const TOrbFilters& S, std::vector<std::string>& Lines) {
  constexpr std::size_t PerLine = 3;
  for (std::size_t I = 0; I < SetValues.size(); I += PerLine) {
    std::string Line = I == 0 ? "set   " : "      ";
    for (std::size_t J = I; J < std::min(I + PerLine, SetValues.size()); ++J) {
      Line += (J == I ? "" : "  ") + std::string(SetValues[J].Name) + " " +
              std::to_string(S.*SetValues[J].Member);
    }
    Lines.push_back(Line);
  }
}

// Rows of every filter of both wheels, excitation first.
template <class TRow>
void AddRows(const TOrbFilters& S, TRow Row, std::vector<std::string>& Lines) {
  for (int I = 0; I < S.ExFilterCount(); ++I) {
    Lines.push_back(Row(Name::Excitation, S.GetExFilter(I)));
  }
  for (int I = 0; I < S.EmFilterCount(); ++I) {
    Lines.push_back(Row(Name::Emission, S.GetEmFilter(I)));
  }
}

// The filter an edit's target names ("ex3": the excitation filter at position 3);
// none for the set or a position without a filter.
TOrbFilter* TargetFilter(TOrbFilters& S, const std::string& Target) {
  const bool Ex = Target.rfind(Name::Excitation, 0) == 0;
  if (Target.size() <= 2 || (!Ex && Target.rfind(Name::Emission, 0) != 0)) {
    return nullptr;
  }
  const std::int32_t Position = Number(Target.substr(2));
  return Ex ? AtPosition(
                  S.ExFilterCount(), [&](int I) -> TOrbFilter& { return S.GetExFilter(I); },
                  Position)
            : AtPosition(
                  S.EmFilterCount(), [&](int I) -> TOrbFilter& { return S.GetEmFilter(I); },
                  Position);
}

// A filter's fields by the names edits use.
nlohmann::json FilterFields(const TOrbFilter& F) {
  nlohmann::json Row = {{"position", F.Position}};
  for (const auto& C : FilterColumns) {
    Row[C.Name] = F.*C.Member;
  }
  for (int I = 0; I < Name::FlatFieldParams; ++I) {
    Row[FlatFieldParamName(I)] = F.GetFlatFieldParam(I);
  }
  if (const auto* Ex = dynamic_cast<const TOrbExFilter*>(&F)) {
    Row[Name::RefChannelFactor] = Ex->RefChannelFactor;
  }
  return Row;
}

}  // namespace

std::string FlatFieldParamName(int Index) {
  return Name::FlatFieldParam + std::to_string(Index + 1);
}

std::string FilterFieldsText(const std::string& BeforeRefChannelFactor) {
  std::string Text;
  for (const char* Field : Name::OfEveryFilter) {
    Text += std::string(Field) + ", ";
  }
  return Text + FlatFieldParamName(0) + " to " + FlatFieldParamName(Name::FlatFieldParams - 1) +
         BeforeRefChannelFactor + Name::RefChannelFactor;
}

std::string SetFieldsText(const std::string& BeforeLast) {
  std::string Text;
  for (std::size_t I = 0; I < Name::OfTheSet.size(); ++I) {
    Text += (I == 0                           ? ""
             : I + 1 == Name::OfTheSet.size() ? BeforeLast
                                              : ", ") +
            std::string(Name::OfTheSet[I]);
  }
  return Text;
}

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
    throw EAnswerError("\"" + Edit + "\": " + Accepted());
  }
  const std::string Target = Edit.substr(0, Dot);
  const std::string Field = Edit.substr(Dot + 1, Equals - Dot - 1);
  const std::int32_t Value = Number(Edit.substr(Equals + 1));
  std::lock_guard G(FMutex);
  if (!FFilters) {
    throw EAnswerError("no filter set to edit yet: read or load one first");
  }
  std::int32_t* Slot = nullptr;
  if (Target == Name::Set) {
    Slot = SetField(*FFilters, Field);
  } else if (TOrbFilter* F = TargetFilter(*FFilters, Target); F != nullptr) {
    if (const auto Param = FlatFieldIndex(Field)) {
      F->SetFlatFieldParam(*Param, Value);
      FResponse.ReferTo(*FFilters);
      return;
    }
    Slot = FilterField(*F, Field);
  }
  if (Slot == nullptr) {
    throw EAnswerError("\"" + Edit + "\": " + Accepted());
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
  Lines.push_back(FieldsHeader());
  AddRows(S, FieldsRow, Lines);
  Lines.push_back(FlatFieldHeader());
  AddRows(S, FlatFieldRow, Lines);
  AddSetLines(S, Lines);
  return Lines;
}

std::vector<std::string> TFilterEditor::Lines() const {
  std::lock_guard G(FMutex);
  return FFilters ? ObjectLines(*FFilters) : std::vector<std::string>{};
}

nlohmann::json TFilterEditor::Fields() const {
  std::lock_guard G(FMutex);
  return FFilters ? FilterSetFields(*FFilters) : nullptr;
}

nlohmann::json FilterSetFields(const TOrbFilters& S) {
  nlohmann::json Out = {{Name::Excitation, nlohmann::json::array()},
                        {Name::Emission, nlohmann::json::array()}};
  for (int I = 0; I < S.ExFilterCount(); ++I) {
    Out[Name::Excitation].push_back(FilterFields(S.GetExFilter(I)));
  }
  for (int I = 0; I < S.EmFilterCount(); ++I) {
    Out[Name::Emission].push_back(FilterFields(S.GetEmFilter(I)));
  }
  nlohmann::json Set = nlohmann::json::object();
  for (const auto& V : SetValues) {
    Set[V.Name] = S.*V.Member;
  }
  Out[Name::Set] = Set;
  return Out;
}

}  // namespace solvane::engine
