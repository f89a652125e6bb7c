#include "module/Registry.h"

#include <cctype>
#include <stdexcept>

#include "platform/jobs/NearNames.h"

#include "module/Units.h"

namespace solvane {

std::string TClassEntry::QualifiedName() const {
  std::string Name = Unit;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const auto C = static_cast<unsigned char>(Name[I]);
    Name[I] = static_cast<char>(I == 0 ? std::toupper(C) : std::tolower(C));
  }
  return Name + "." + ClassName;
}

TCheckRegistry::TCheckRegistry(std::vector<TClassEntry> Classes) : FClasses(std::move(Classes)) {}

const TCheckRegistry& TCheckRegistry::Module() {
  static const TCheckRegistry Registry([] {
    std::vector<TClassEntry> Classes;
    for (const TUnitClass& C : ModuleClasses) {
      Classes.push_back({C.Unit, C.ClassName, C.CreateCheck, C.CreateObject});
    }
    return Classes;
  }());
  return Registry;
}

const TClassEntry* TCheckRegistry::Find(const std::string& QualifiedName) const {
  for (const auto& E : FClasses) {
    if (E.QualifiedName() == QualifiedName) {
      return &E;
    }
  }
  return nullptr;
}

std::vector<std::string> TCheckRegistry::Suggest(const std::string& Name, std::size_t Max) const {
  std::vector<std::string> Names;
  for (const auto& E : FClasses) {
    Names.push_back(E.QualifiedName());
  }
  return NearNames(Name, Names, Max);
}

TCheckPtr TCheckRegistry::CreateCheck(const std::string& QualifiedName, int Number,
                                      TJobContext& Context) const {
  const TClassEntry* E = Find(QualifiedName);
  if (E == nullptr) {
    throw std::invalid_argument("no class \"" + QualifiedName + "\" in this module");
  }
  if (!E->IsCheck()) {
    throw std::invalid_argument("\"" + QualifiedName + "\" is not a check");
  }
  return E->CreateCheck(Number, Context);
}

std::unique_ptr<TObject> TCheckRegistry::CreateObject(const std::string& QualifiedName) const {
  const TClassEntry* E = Find(QualifiedName);
  if (E == nullptr) {
    throw std::invalid_argument("no class \"" + QualifiedName + "\" in this module");
  }
  if (E->CreateObject == nullptr) {
    throw std::invalid_argument("\"" + QualifiedName + "\" is a check; create it with a number");
  }
  return E->CreateObject();
}

}  // namespace solvane
