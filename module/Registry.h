#pragma once

// The classes the module makes available by unit-qualified name
// ("Checkpowersupply.TCheckPowerSupply"): every check that exists, and the
// supporting classes. The same registry serves the loadable module and, in
// process, the tests.

#include <memory>
#include <string>
#include <vector>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

// A check as the registry hands it out: TCheckDeleter (the job framework's) tears
// it down, and no other way can.
using TCheckPtr = std::unique_ptr<TOrbCheckBase, TCheckDeleter>;

using TCheckFactory = TCheckPtr (*)(int Number, TJobContext& Context);
using TObjectFactory = std::unique_ptr<TObject> (*)();

struct TClassEntry {
  std::string Unit;                       // "CheckPowerSupply"
  std::string ClassName;                  // "TCheckPowerSupply"
  TCheckFactory CreateCheck = nullptr;    // set for checks
  TObjectFactory CreateObject = nullptr;  // set for supporting classes

  // The unit with only its first letter upper-case, a dot, the class.
  std::string QualifiedName() const;
  bool IsCheck() const { return CreateCheck != nullptr; }
};

class TCheckRegistry {
 public:
  explicit TCheckRegistry(std::vector<TClassEntry> Classes);

  // Every class this module contains, in the module's unit order.
  static const TCheckRegistry& Module();

  const std::vector<TClassEntry>& Classes() const { return FClasses; }
  const TClassEntry* Find(const std::string& QualifiedName) const;
  // Registered names close to a mistyped one, best first.
  std::vector<std::string> Suggest(const std::string& Name, std::size_t Max = 3) const;

  // Throw std::invalid_argument for an unknown name or a name of the other kind.
  TCheckPtr CreateCheck(const std::string& QualifiedName, int Number, TJobContext& Context) const;
  std::unique_ptr<TObject> CreateObject(const std::string& QualifiedName) const;

 private:
  std::vector<TClassEntry> FClasses;
};

template <class TCheck>
TCheckPtr MakeCheck(int Number, TJobContext& Context) {
  return TCheckPtr(MakeCheckOf<TCheck>(Number, Context).release());
}

template <class TClass>
std::unique_ptr<TObject> MakeObject() {
  return std::make_unique<TClass>();
}

}  // namespace solvane
