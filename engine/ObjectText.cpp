#include "engine/ObjectText.h"

#include "platform/instrument/Response.h"
#include "platform/jobs/Filters.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane::engine {

namespace {

std::string FilterLine(const TOrbFilter& F) {
  std::string Line = F.GroupName + " " + std::to_string(F.Position) + ": ";
  if (F.WaveLength == 0) {
    return Line + "dark";
  }
  return Line + std::to_string(F.WaveLength) + " nm, band " + std::to_string(F.BandWidth) + " nm";
}

std::vector<std::string> FilterSetLines(const TOrbFilters& Filters) {
  std::vector<std::string> Lines{"filter set " +
                                 (Filters.FilterSetName.empty() ? "-" : Filters.FilterSetName)};
  for (int I = 0; I < Filters.ExFilterCount(); ++I) {
    Lines.push_back(FilterLine(Filters.GetExFilter(I)));
  }
  for (int I = 0; I < Filters.EmFilterCount(); ++I) {
    Lines.push_back(FilterLine(Filters.GetEmFilter(I)));
  }
  return Lines;
}

// A response that carries a filter set shows the set; any other its fields.
std::vector<std::string> ResponseLines(const TResponseObject& R) {
  if (R.IsReferenceType()) {
    return ObjectLines(*R.Object());
  }
  if (const auto Filters = CarriedFilterSet(R)) {
    return FilterSetLines(*Filters);
  }
  std::vector<std::string> Lines{"response of " + (R.Command().empty() ? "-" : R.Command())};
  for (const auto& [Name, Value] : R.Fields()) {
    Lines.push_back(Name + " = " + LinkValueToText(Value));
  }
  return Lines;
}

}  // namespace

std::optional<TOrbFilters> CarriedFilterSet(const TObject& Object) {
  if (const auto* Filters = dynamic_cast<const TOrbFilters*>(&Object)) {
    return *Filters;
  }
  const auto* R = dynamic_cast<const TResponseObject*>(&Object);
  if (R == nullptr) {
    return std::nullopt;
  }
  if (R->IsReferenceType()) {
    return R->Object() ? CarriedFilterSet(*R->Object()) : std::nullopt;
  }
  if (R->Has(TFiltersReply::ExFiltersField) && R->Has(TFiltersReply::EmFiltersField)) {
    try {
      return *FiltersFromResponse(*R);
    } catch (const std::exception&) {
      // Not a filter set after all: shown by its fields.
    }
  }
  return std::nullopt;
}

std::vector<std::string> ObjectLines(const TObject& Object) {
  if (const auto* Filters = dynamic_cast<const TOrbFilters*>(&Object)) {
    return FilterSetLines(*Filters);
  }
  if (const auto* Response = dynamic_cast<const TResponseObject*>(&Object)) {
    return ResponseLines(*Response);
  }
  return {Object.ClassName()};
}

}  // namespace solvane::engine
