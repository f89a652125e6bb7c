#include "engine/CheckLookup.h"

#include "engine/Answers.h"
#include "platform/jobs/NearNames.h"

namespace solvane::engine {

namespace {
std::string Unknown(const std::vector<TModuleClass>& Classes, const std::string& ClassName) {
  std::vector<std::string> Names;
  for (const auto& C : Classes) {
    if (C.IsCheck) {  // a supporting class is nothing to run
      Names.push_back(C.QualifiedName);
    }
  }
  std::string Message = "no check " + Quoted(ClassName) + " in the module";
  const auto Near = NearNames(ClassName, Names);
  if (!Near.empty()) {
    Message += "; did you mean";
    for (std::size_t I = 0; I < Near.size(); ++I) {
      Message += (I ? ", " : " ") + Near[I];
    }
    Message += "?";
  }
  return Message + " ('solvane list' shows them all)";
}
}  // namespace

TCheckChoice FindCheck(const std::vector<TModuleClass>& Classes, const TCatalogue& Catalogue,
                       const std::string& ClassName, std::optional<int> Number) {
  const TModuleClass* Found = nullptr;
  for (const auto& C : Classes) {
    if (C.QualifiedName == ClassName) {
      Found = &C;
    }
  }
  if (Found == nullptr) {
    throw EHostError(Unknown(Classes, ClassName));
  }
  if (!Found->IsCheck) {
    throw EHostError("\"" + ClassName + "\" is a supporting class, not a check");
  }
  const TCatalogueEntry* Entry = Catalogue.Find(ClassName);
  if (!Number && Entry == nullptr) {
    throw EHostError("the catalogue has no number for \"" + ClassName +
                     "\"; give one with --number");
  }
  return {ClassName, Number ? *Number : Entry->Number, Entry != nullptr ? Entry->Title : ClassName,
          Entry};
}

std::string NumberWarning(const TCheckChoice& Check) {
  if (Check.Entry == nullptr || Check.Entry->Number == Check.Number) {
    return "";
  }
  return "the catalogue numbers " + Check.ClassName + " " + std::to_string(Check.Entry->Number) +
         "; run as number " + std::to_string(Check.Number) +
         ", its instruction texts may be missing";
}

bool IsCheckNumber(const std::string& Name) {
  return !Name.empty() && Name.size() <= 9 &&
         Name.find_first_not_of("0123456789") == std::string::npos;
}

TCheckChoice FindCheck(const std::vector<TModuleClass>& Classes, const TCatalogue& Catalogue,
                       int Number) {
  const TCatalogueEntry* Entry = Catalogue.FindNumber(Number);
  if (Entry == nullptr) {
    throw EHostError("the catalogue lists no check number " + std::to_string(Number));
  }
  return FindCheck(Classes, Catalogue, Entry->ClassName, Number);
}

}  // namespace solvane::engine
