#include "platform/jobs/Filters.h"

#include <stdexcept>

namespace solvane {

namespace {
template <class TList>
auto& At(TList& List, int Index, const char* What) {
  if (Index < 0 || Index >= static_cast<int>(List.size())) {
    throw std::out_of_range(std::string(What) + " filter index " + std::to_string(Index) +
                            " is out of range");
  }
  return List[static_cast<std::size_t>(Index)];
}

template <class TList, class TFilter>
void Put(TList& List, int Index, const TFilter& Filter, const char* What) {
  if (Index == static_cast<int>(List.size())) {
    List.push_back(Filter);
    return;
  }
  At(List, Index, What) = Filter;
}

template <class TList>
int Search(const TList& List, int WaveLength) {
  for (const auto& F : List) {
    if (F.WaveLength == WaveLength) {
      return F.Position;
    }
  }
  return -1;
}
}  // namespace

std::int32_t TOrbFilter::GetFlatFieldParam(int Index) const {
  return At(FFlatField, Index, "flat-field parameter");
}

void TOrbFilter::SetFlatFieldParam(int Index, std::int32_t Value) {
  At(FFlatField, Index, "flat-field parameter") = Value;
}

TOrbExFilter& TOrbFilters::GetExFilter(int Index) {
  return At(FEx, Index, "excitation");
}
TOrbEmFilter& TOrbFilters::GetEmFilter(int Index) {
  return At(FEm, Index, "emission");
}
const TOrbExFilter& TOrbFilters::GetExFilter(int Index) const {
  return At(FEx, Index, "excitation");
}
const TOrbEmFilter& TOrbFilters::GetEmFilter(int Index) const {
  return At(FEm, Index, "emission");
}
void TOrbFilters::SetExFilter(int Index, const TOrbExFilter& Filter) {
  Put(FEx, Index, Filter, "excitation");
}
void TOrbFilters::SetEmFilter(int Index, const TOrbEmFilter& Filter) {
  Put(FEm, Index, Filter, "emission");
}
int TOrbFilters::SearchExPosition(int WaveLength) const {
  return Search(FEx, WaveLength);
}
int TOrbFilters::SearchEmPosition(int WaveLength) const {
  return Search(FEm, WaveLength);
}
bool TOrbFilters::IsExFilter(int WaveLength) const {
  return SearchExPosition(WaveLength) != -1;
}
bool TOrbFilters::IsEmFilter(int WaveLength) const {
  return SearchEmPosition(WaveLength) != -1;
}

}  // namespace solvane
